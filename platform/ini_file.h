#pragma once
// Private-profile INI files, read and written as the Windows profile
// functions do:
//  - CR, LF and CR LF each end a line; a UTF-8 byte-order mark at the start
//    is skipped;
//  - sections and keys match without regard to case, surrounding blanks are
//    ignored, lines starting with ";" are comments;
//  - a section that appears twice counts with its first copy only: keys are
//    read from it and written into it;
//  - a missing file, section or key gives the caller's default;
//  - a string value loses one pair of surrounding double or single quotes;
//  - integers are read like the Windows profile functions do: an optional
//    sign and decimal digits (or "0x" and hex digits), trailing text ignored,
//    no digits give 0, an empty value gives the default, and a stored -1
//    reads back as -1;
//  - a line that holds a key without "=" gives no value when read, but
//    writing or removing that key replaces or removes the line;
//  - writing a key keeps every other line of the file as it was, with its
//    line end and the byte-order mark; added lines take the file's first
//    line end, CR LF in new files; the file is written to a temporary file
//    that is renamed over the old one.
// Paths are game paths (see paths.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bm {

// A settings file read and split into lines once, for callers that read many
// keys of it (the free functions below read the file anew on every call).
class IniFile {
public:
    // Reads a game path; a missing or unreadable file gives an empty file.
    static IniFile Read(std::string_view path);

    int32_t GetInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;
    size_t GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                     char* buffer, size_t size) const;
    // The names of all sections, in the order of the file.
    std::vector<std::string> SectionNames() const;

private:
    std::vector<std::string> lines_;  // without line ends
};

// Integer value of a key, or defaultValue.
int32_t ReadIniInt(std::string_view section, std::string_view key, int32_t defaultValue,
                   std::string_view path);

// String value of a key, or defaultValue (with its trailing blanks removed).
std::string ReadIniString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          std::string_view path);

// The buffer form: copies at most size - 1 characters and a terminating zero;
// returns the number of characters copied.
size_t ReadIniString(std::string_view section, std::string_view key, std::string_view defaultValue,
                     char* buffer, size_t size, std::string_view path);

// Sets a key (creating the section and the file when missing). A null value
// removes the key (from the first section of that name that has it); a null
// key removes the whole section (its first copy). False when the file cannot
// be written.
[[nodiscard]] bool WriteIniString(std::string_view section, const char* key, const char* value,
                                  std::string_view path);

// The names of all sections, in the order of the file (empty when the file
// is missing).
std::vector<std::string> ReadIniSectionNames(std::string_view path);

// Sets several keys of one section with a single rewrite of the file; the
// result is the same as that of one WriteIniString call per key, in order.
[[nodiscard]] bool WriteIniStrings(std::string_view section,
                                   const std::vector<std::pair<std::string, std::string>>& values,
                                   std::string_view path);

// Whether a whole-file write waits until its bytes are on the disk.
enum class FileFlush {
    ToDisk,  // flushed before the rename: settings and savegames
    None,    // left to the system: files whose loss a later check repairs
};

// The system calls of a whole-file write, one virtual call per step, so that
// a test can make any single step fail. The default steps are the POSIX
// calls; every result follows the call it wraps.
class FileWriteSteps {
public:
    virtual ~FileWriteSteps() = default;
    // A new file for writing (created or cut to nothing); -1 on failure.
    virtual int Create(const std::string& path);
    // Bytes written, or -1 with errno set.
    virtual long Write(int fd, const void* data, size_t size);
    // The file's bytes onto the disk.
    [[nodiscard]] virtual bool Flush(int fd);
    [[nodiscard]] virtual bool Close(int fd);
    [[nodiscard]] virtual bool Rename(const std::string& from, const std::string& to);
    // The folder's entries (a rename in it) onto the disk.
    [[nodiscard]] virtual bool FlushFolder(const std::string& folder);
    virtual void Remove(const std::string& path);
};

// The POSIX steps.
FileWriteSteps& SystemFileWriteSteps();

// Writes a whole file through a temporary file in the same folder and a
// rename over the old one: a failure at any step, or a crash, leaves the old
// file or the new one, never a torn one. With FileFlush::ToDisk the
// temporary file is flushed before the rename and the folder after it. A
// failed write removes its temporary file.
[[nodiscard]] bool WriteFileAtomically(const std::string& nativePath, std::string_view contents,
                                       FileFlush flush = FileFlush::ToDisk,
                                       FileWriteSteps& steps = SystemFileWriteSteps());

// Logs that a settings file could not be written (a read-only data folder,
// a full disk), once per file and run: "Settings: cannot write <path>; the
// changes are not kept". The INI writers above call it when they fail. Any
// thread.
void LogUnwritableSettingsFile(std::string_view path);

}  // namespace bm
