#include "platform/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/paths.h"
#include "platform/strings.h"

namespace bm {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

struct IniLines {
    std::vector<std::string> lines;  // without line ends
    bool crlf = false;
    bool endsWithNewline = true;
};

std::optional<std::string> ReadWholeFile(const std::string& native) {
    std::ifstream in(native, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

IniLines SplitLines(const std::string& text) {
    IniLines out;
    out.crlf = text.find("\r\n") != std::string::npos;
    out.endsWithNewline = text.empty() || text.back() == '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.lines.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

// The lines of a native file; no lines when it cannot be read.
IniLines ReadLines(const std::string& native) {
    std::optional<std::string> text = ReadWholeFile(native);
    return text ? SplitLines(*text) : IniLines{};
}

// The section name of a "[name]" line, or nullopt.
std::optional<std::string_view> SectionOf(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// Key and value of a "key=value" line, or nullopt.
std::optional<std::pair<std::string_view, std::string_view>> KeyValueOf(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
}

std::optional<std::string> FindValue(const std::vector<std::string>& lines, std::string_view section,
                                     std::string_view key) {
    bool inSection = false;
    const std::string_view wantSection = Trim(section);
    const std::string_view wantKey = Trim(key);
    for (const std::string& line : lines) {
        if (auto s = SectionOf(line)) {
            inSection = EqualsNoCase(*s, wantSection);
            continue;
        }
        if (!inSection) continue;
        if (auto kv = KeyValueOf(line); kv && EqualsNoCase(kv->first, wantKey)) {
            std::string_view v = kv->second;
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
                v = v.substr(1, v.size() - 2);
            }
            return std::string(v);
        }
    }
    return std::nullopt;
}

int32_t ParseProfileInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        for (int digit; i < text.size() && (digit = HexDigitValue(text[i])) >= 0; ++i)
            value = value * 16u + static_cast<uint32_t>(digit);
    } else {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10u + static_cast<uint32_t>(text[i] - '0');
        }
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace

IniFile IniFile::Read(std::string_view path) {
    IniFile file;
    if (std::optional<std::string> native = ResolveExistingPath(path)) file.lines_ = ReadLines(*native).lines;
    return file;
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t defaultValue) const {
    std::optional<std::string> value = FindValue(lines_, section, key);
    if (!value) return defaultValue;
    return ParseProfileInt(*value);
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    std::optional<std::string> value = FindValue(lines_, section, key);
    if (value) return *value;
    std::string_view d = defaultValue;
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    return std::string(d);
}

size_t IniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          char* buffer, size_t size) const {
    if (buffer == nullptr || size == 0) return 0;
    std::string value = GetString(section, key, defaultValue);
    size_t n = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n;
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const std::string& line : lines_)
        if (auto s = SectionOf(line)) names.emplace_back(*s);
    return names;
}

int32_t ReadIniInt(std::string_view section, std::string_view key, int32_t defaultValue,
                   std::string_view path) {
    return IniFile::Read(path).GetInt(section, key, defaultValue);
}

std::string ReadIniString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          std::string_view path) {
    return IniFile::Read(path).GetString(section, key, defaultValue);
}

size_t ReadIniString(std::string_view section, std::string_view key, std::string_view defaultValue,
                     char* buffer, size_t size, std::string_view path) {
    return IniFile::Read(path).GetString(section, key, defaultValue, buffer, size);
}

bool WriteFileAtomically(const std::string& nativePath, std::string_view contents) {
    std::string temp = nativePath + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), nativePath.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    InvalidatePathCache();
    return true;
}

namespace {

// Sets (value non-null) or removes one key of a section in the lines of a file.
void SetKeyInLines(IniLines& ini, std::string_view section, const char* key, const char* value) {
    const std::string_view wantSection = Trim(section);
    // Locate the section: first line and one past its last line.
    size_t sectionStart = std::string::npos, sectionEnd = ini.lines.size();
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        if (auto s = SectionOf(ini.lines[i])) {
            if (sectionStart != std::string::npos) {
                sectionEnd = i;
                break;
            }
            if (EqualsNoCase(*s, wantSection)) sectionStart = i;
        }
    }

    if (key == nullptr) {
        if (sectionStart == std::string::npos) return;
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(sectionStart),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd));
        return;
    }
    const std::string_view wantKey = Trim(key);
    std::string newLine(wantKey);
    newLine.push_back('=');
    if (value != nullptr) newLine.append(value);
    if (sectionStart == std::string::npos) {
        if (value == nullptr) return;
        if (!ini.lines.empty() && !Trim(ini.lines.back()).empty()) ini.lines.emplace_back();
        std::string header(1, '[');
        header.append(wantSection);
        header.push_back(']');
        ini.lines.push_back(std::move(header));
        ini.lines.push_back(newLine);
        return;
    }
    size_t found = std::string::npos;
    for (size_t i = sectionStart + 1; i < sectionEnd; ++i) {
        if (auto kv = KeyValueOf(ini.lines[i]); kv && EqualsNoCase(kv->first, wantKey)) {
            found = i;
            break;
        }
    }
    if (found != std::string::npos) {
        if (value == nullptr) {
            ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(found));
        } else {
            ini.lines[found] = newLine;
        }
    } else if (value != nullptr) {
        // After the section's last non-blank line.
        size_t insertAt = sectionEnd;
        while (insertAt > sectionStart + 1 && Trim(ini.lines[insertAt - 1]).empty())
            --insertAt;
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
    }
}

bool WriteLines(const std::string& native, const IniLines& ini) {
    const char* eol = ini.crlf ? "\r\n" : "\n";
    std::string out;
    for (const std::string& line : ini.lines) {
        out += line;
        out += eol;
    }
    return WriteFileAtomically(native, out);
}

}  // namespace

bool WriteIniString(std::string_view section, const char* key, const char* value, std::string_view path) {
    std::optional<std::string> native = ResolveCreatePath(path);
    if (!native) return false;
    IniLines ini = ReadLines(*native);
    SetKeyInLines(ini, section, key, value);
    return WriteLines(*native, ini);
}

bool WriteIniStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values,
                     std::string_view path) {
    std::optional<std::string> native = ResolveCreatePath(path);
    if (!native) return false;
    IniLines ini = ReadLines(*native);
    for (const auto& [key, value] : values)
        SetKeyInLines(ini, section, key.c_str(), value.c_str());
    return WriteLines(*native, ini);
}

std::vector<std::string> ReadIniSectionNames(std::string_view path) {
    return IniFile::Read(path).SectionNames();
}

}  // namespace bm
