#include "platform/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/log.h"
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

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

// One line of a file and the line end that follows it ("" for a last line
// without one).
struct IniLine {
    std::string text;
    std::string_view end;
};

// A file split into lines. CR, LF and CR LF each end a line. A rewrite keeps
// every line's own end and gives added lines the file's first line end (CR
// LF in a file that has none, as Windows writes them).
struct IniLines {
    std::vector<IniLine> lines;
    std::string_view newLineEnd = kCrLf;
    bool utf8Mark = false;  // the file starts with a UTF-8 byte-order mark, kept when rewritten
};

std::optional<std::string> ReadWholeFile(const std::string& native) {
    std::ifstream in(native, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

IniLines SplitLines(std::string_view text) {
    IniLines out;
    if (text.starts_with(kUtf8Mark)) {
        out.utf8Mark = true;
        text.remove_prefix(kUtf8Mark.size());
    }
    bool endSeen = false;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view lineEnd;
        if (end < text.size()) {
            if (text.compare(end, kCrLf.size(), kCrLf) == 0) {
                lineEnd = kCrLf;
            } else {
                lineEnd = text[end] == '\r' ? "\r" : "\n";
            }
        }
        out.lines.push_back({std::string(text.substr(start, end - start)), lineEnd});
        if (!endSeen && !lineEnd.empty()) {
            out.newLineEnd = lineEnd;
            endSeen = true;
        }
        start = end + lineEnd.size();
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

// The key of a line that names one without "=" (a bare "key" line), or
// nullopt. Such a line gives no value when read, but writing or removing the
// key takes that line, as the Windows profile functions do.
std::optional<std::string_view> BareKeyOf(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[' || t.find('=') != std::string_view::npos) {
        return std::nullopt;
    }
    return t;
}

// The value of a key in the first section of its name: keys that stand only
// in a later section of the same name are not found.
std::optional<std::string> FindValue(const std::vector<std::string>& lines, std::string_view section,
                                     std::string_view key) {
    bool inSection = false;
    const std::string_view wantSection = Trim(section);
    const std::string_view wantKey = Trim(key);
    for (const std::string& line : lines) {
        if (auto s = SectionOf(line)) {
            if (inSection) break;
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
    if (std::optional<std::string> native = ResolveExistingPath(path)) {
        for (IniLine& line : ReadLines(*native).lines)
            file.lines_.push_back(std::move(line.text));
    }
    return file;
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t defaultValue) const {
    // An empty value gives the default, as a missing one does.
    std::optional<std::string> value = FindValue(lines_, section, key);
    if (!value || value->empty()) return defaultValue;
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

int FileWriteSteps::Create(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

long FileWriteSteps::Write(int fd, const void* data, size_t size) {
    return static_cast<long>(::write(fd, data, size));
}

bool FileWriteSteps::Flush(int fd) {
    return ::fsync(fd) == 0;
}

bool FileWriteSteps::Close(int fd) {
    return ::close(fd) == 0;
}

bool FileWriteSteps::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileWriteSteps::FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

void FileWriteSteps::Remove(const std::string& path) {
    ::unlink(path.c_str());
}

FileWriteSteps& SystemFileWriteSteps() {
    static FileWriteSteps steps;
    return steps;
}

bool WriteFileAtomically(const std::string& nativePath, std::string_view contents, FileFlush flush,
                         FileWriteSteps& steps) {
    const std::string temp = nativePath + ".tmp" + std::to_string(::getpid());
    const int fd = steps.Create(temp);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < contents.size()) {
        const long n = steps.Write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The write failed already; a failed close of the broken
            // temporary file changes nothing.
            static_cast<void>(steps.Close(fd));
            steps.Remove(temp);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    const bool flushed = flush != FileFlush::ToDisk || steps.Flush(fd);
    if (!steps.Close(fd) || !flushed) {
        steps.Remove(temp);
        return false;
    }
    if (!steps.Rename(temp, nativePath)) {
        steps.Remove(temp);
        return false;
    }
    InvalidatePathCache();
    // The rename itself onto the disk. The new file is in place whatever
    // this answers; a folder that cannot be flushed is no failed write.
    if (flush == FileFlush::ToDisk) {
        const size_t slash = nativePath.find_last_of('/');
        static_cast<void>(steps.FlushFolder(slash == std::string::npos ? std::string(".")
                                            : slash == 0               ? std::string("/")
                                                                       : nativePath.substr(0, slash)));
    }
    return true;
}

namespace {

// The first line of the first section of a name at or after line `from`
// and one past its last line; npos as first line when there is none.
std::pair<size_t, size_t> FindSection(const std::vector<IniLine>& lines, std::string_view name, size_t from) {
    size_t first = std::string::npos;
    for (size_t i = from; i < lines.size(); ++i) {
        if (auto s = SectionOf(lines[i].text)) {
            if (first != std::string::npos) return {first, i};
            if (EqualsNoCase(*s, name)) first = i;
        }
    }
    return {first, lines.size()};
}

// The line of a key within lines [first + 1, end), "key=value" or a bare
// "key", or npos.
size_t FindKey(const std::vector<IniLine>& lines, std::string_view key, size_t first, size_t end) {
    for (size_t i = first + 1; i < end; ++i) {
        if (auto kv = KeyValueOf(lines[i].text); kv && EqualsNoCase(kv->first, key)) return i;
        if (auto bare = BareKeyOf(lines[i].text); bare && EqualsNoCase(*bare, key)) return i;
    }
    return std::string::npos;
}

// Sets (value non-null) or removes one key of a section in the lines of a
// file. Keys are set in the first section of the name and whole sections
// removed from there; a removed key is looked for in each section of the
// name in turn, as the Windows profile functions do.
void SetKeyInLines(IniLines& ini, std::string_view section, const char* key, const char* value) {
    std::vector<IniLine>& lines = ini.lines;
    const std::string_view wantSection = Trim(section);
    const auto [sectionStart, sectionEnd] = FindSection(lines, wantSection, 0);

    if (key == nullptr) {
        if (sectionStart == std::string::npos) return;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(sectionStart),
                    lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd));
        return;
    }
    const std::string_view wantKey = Trim(key);
    if (value == nullptr) {
        for (auto [first, end] = std::pair{sectionStart, sectionEnd}; first != std::string::npos;
             std::tie(first, end) = FindSection(lines, wantSection, end)) {
            const size_t found = FindKey(lines, wantKey, first, end);
            if (found != std::string::npos) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found));
                return;
            }
        }
        return;
    }
    std::string newLine(wantKey);
    newLine.push_back('=');
    newLine.append(value);
    if (sectionStart == std::string::npos) {
        if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back({{}, ini.newLineEnd});
        std::string header(1, '[');
        header.append(wantSection);
        header.push_back(']');
        lines.push_back({std::move(header), ini.newLineEnd});
        lines.push_back({std::move(newLine), ini.newLineEnd});
        return;
    }
    const size_t found = FindKey(lines, wantKey, sectionStart, sectionEnd);
    if (found != std::string::npos) {
        lines[found].text = std::move(newLine);
        return;
    }
    // After the section's last non-blank line.
    size_t insertAt = sectionEnd;
    while (insertAt > sectionStart + 1 && Trim(lines[insertAt - 1].text).empty())
        --insertAt;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                 IniLine{std::move(newLine), ini.newLineEnd});
}

// Every line with its own end; a line without one that is no longer the
// last gets the file's line end.
bool WriteLines(const std::string& native, const IniLines& ini) {
    std::string out;
    if (ini.utf8Mark) out += kUtf8Mark;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        const IniLine& line = ini.lines[i];
        out += line.text;
        out += line.end.empty() && i + 1 < ini.lines.size() ? ini.newLineEnd : line.end;
    }
    return WriteFileAtomically(native, out);
}

// The settings files whose writes failed in this run, each logged once.
struct UnwritableSettingsFiles {
    std::mutex mutex;
    std::set<std::string, std::less<>> logged;  // guarded by mutex
};

UnwritableSettingsFiles& Unwritable() {
    static UnwritableSettingsFiles files;
    return files;
}

}  // namespace

void LogUnwritableSettingsFile(std::string_view path) {
    UnwritableSettingsFiles& files = Unwritable();
    {
        std::lock_guard<std::mutex> lock(files.mutex);
        if (!files.logged.emplace(path).second) return;
    }
    LogLine("Settings: cannot write %.*s; the changes are not kept\n", static_cast<int>(path.size()),
            path.data());
}

bool WriteIniString(std::string_view section, const char* key, const char* value, std::string_view path) {
    std::optional<std::string> native = ResolveCreatePath(path);
    bool written = false;
    if (native) {
        IniLines ini = ReadLines(*native);
        SetKeyInLines(ini, section, key, value);
        written = WriteLines(*native, ini);
    }
    if (!written) LogUnwritableSettingsFile(path);
    return written;
}

bool WriteIniStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values,
                     std::string_view path) {
    std::optional<std::string> native = ResolveCreatePath(path);
    bool written = false;
    if (native) {
        IniLines ini = ReadLines(*native);
        for (const auto& [key, value] : values)
            SetKeyInLines(ini, section, key.c_str(), value.c_str());
        written = WriteLines(*native, ini);
    }
    if (!written) LogUnwritableSettingsFile(path);
    return written;
}

std::vector<std::string> ReadIniSectionNames(std::string_view path) {
    return IniFile::Read(path).SectionNames();
}

}  // namespace bm
