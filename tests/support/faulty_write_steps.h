#pragma once
// File write steps that fail from a chosen step on (tests of whole-file
// writes). Steps are counted from 1 in call order: Create, each Write,
// Flush, Close, Rename, FlushFolder. Two ways to fail:
//  - Fail: that one step fails; the steps after it work (the writer's own
//    clean-up runs);
//  - Crash: that step and every later one leave the disk as it is, as when
//    the program ends there (a temporary file stays where it was).

#include <unistd.h>

#include <string>

#include "platform/ini_file.h"

namespace bm::test {

class FaultyWriteSteps : public FileWriteSteps {
public:
    enum class Mode { Fail, Crash };

    FaultyWriteSteps(int failAt, Mode mode) : failAt_(failAt), mode_(mode) {}

    // Steps counted so far.
    int Steps() const { return count_; }

    int Create(const std::string& path) override { return Fails() ? -1 : FileWriteSteps::Create(path); }
    long Write(int fd, const void* data, size_t size) override {
        if (Fails()) {
            errno = EIO;
            return -1;
        }
        return FileWriteSteps::Write(fd, data, size);
    }
    bool Flush(int fd) override { return !Fails() && FileWriteSteps::Flush(fd); }
    bool Close(int fd) override {
        if (Fails()) {
            ::close(fd);  // the descriptor goes either way
            return false;
        }
        return FileWriteSteps::Close(fd);
    }
    bool Rename(const std::string& from, const std::string& to) override {
        return !Fails() && FileWriteSteps::Rename(from, to);
    }
    bool FlushFolder(const std::string& folder) override {
        return !Fails() && FileWriteSteps::FlushFolder(folder);
    }
    void Remove(const std::string& path) override {
        if (!crashed_) FileWriteSteps::Remove(path);
    }

private:
    bool Fails() {
        ++count_;
        if (mode_ == Mode::Crash && count_ >= failAt_) crashed_ = true;
        return crashed_ || count_ == failAt_;
    }

    int failAt_;
    Mode mode_;
    int count_ = 0;
    bool crashed_ = false;
};

}  // namespace bm::test
