#include "memory_file.h"

#include <algorithm>
#include <cstring>

#include "call_log.h"

namespace hostkit {

MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    handle_.ops = HostFileOperations<MemoryFile>();
    handle_.owner = this;
}

MemoryFile *MemoryFile::From(HostFile *file) {
    return reinterpret_cast<Handle *>(file)->owner;
}

// Callers test `logging` first, so that an unlogged file builds no strings.
void MemoryFile::Note(std::string line) {
    if (logging) log_.push_back(std::move(line));
}

std::string MemoryFile::LogText() const {
    std::string text;
    for (const std::string &line : log_) text += line + "\n";
    return text;
}

int32_t MemoryFile::DoRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    MemoryFile &self = *From(file);
    ++self.reads_;
    uint32_t n = 0;
    const auto length = static_cast<int64_t>(self.bytes_.size());
    if (self.position_ >= 0 && self.position_ < length) {
        n = static_cast<uint32_t>(std::min<int64_t>(size, length - self.position_));
        std::memcpy(buffer, self.bytes_.data() + self.position_, n);
    }
    if (self.logging) self.Note(ReadLine(size, self.position_, std::to_string(n)));
    self.position_ += n;
    *count = n;
    return 0;
}

int32_t MemoryFile::DoSeek(HostFile *file, int16_t whence, uint32_t offset) {
    MemoryFile &self = *From(file);
    ++self.seeks_;
    const bool fail = whence != 0;
    if (self.logging) self.Note(SeekLine("Seek", whence, offset, fail));
    if (fail) return -1;
    self.position_ = offset;  // unsigned: past the end is allowed, reads give nothing
    return 0;
}

int32_t MemoryFile::DoSeek64(HostFile *file, int16_t whence, int64_t offset) {
    MemoryFile &self = *From(file);
    ++self.seeks_;
    const bool fail = whence != 0 || offset < 0;
    if (self.logging) self.Note(SeekLine("Seek64", whence, offset, fail));
    if (fail) return -1;
    self.position_ = offset;
    return 0;
}

int32_t MemoryFile::DoTell(HostFile *file, uint32_t *position) {
    MemoryFile &self = *From(file);
    ++self.tells_;
    *position = static_cast<uint32_t>(self.position_);
    if (self.logging) self.Note(TellLine("Tell", std::to_string(*position)));
    return 0;
}

int32_t MemoryFile::DoTell64(HostFile *file, int64_t *position) {
    MemoryFile &self = *From(file);
    ++self.tells_;
    *position = self.position_;
    if (self.logging) self.Note(TellLine("Tell64", std::to_string(*position)));
    return 0;
}

int32_t MemoryFile::DoGetInfo(HostFile *file, uint32_t id, void *) {
    MemoryFile &self = *From(file);
    ++self.infos_;
    const int32_t answer = (id == HostFileInfoPositioning && self.use64) ? 0 : 1;
    if (self.logging) self.Note(GetInfoLine(id, answer));
    return answer;
}

int32_t MemoryFile::DoClose(HostFile *file) {
    From(file)->Note("Close");
    return 0;
}

int32_t MemoryFile::DoOpen(HostFile *file) {
    From(file)->Note("Open");
    return 0;
}

}  // namespace hostkit
