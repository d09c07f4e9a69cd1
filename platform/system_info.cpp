/*
 * Asks the operating system for account, host and memory facts; a failed query gives empty or zero
 * values.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <vector>

namespace bm {

std::string GetAccountName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit; 16384 bytes serve then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_name == nullptr)
        return {};
    return result->pw_name;
}

std::string GetHostName() {
    char name[256] = {};
    // The last byte stays zero, so even a cut name is terminated.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

MemoryStatus GetMemoryStatus() {
    MemoryStatus status;
    struct sysinfo info;
    if (::sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit bytes; widening first makes the product 64 bits
        // wide.
        status.totalPhysical = static_cast<uint64_t>(info.totalram) * info.mem_unit;
        status.availablePhysical = (static_cast<uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
    }
    return status;
}

}  // namespace bm
