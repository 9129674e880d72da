#include "spool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "os_file.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/statvfs.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace hostkit {

namespace {

// The most a write to the file takes at once. Measured on Linux (ext4): a
// file grown 2 MiB a write spent a tenth of a run in the kernel's setting
// up of its new pages (large ones, to the write's size), one grown 1 MiB a
// write a hundredth.
constexpr size_t kSpillWriteBytes = 1u << 20;

#if defined(_WIN32)
constexpr const char *kFolderVariable = "TMP";
#else
constexpr const char *kFolderVariable = "TMPDIR";
#endif

#if defined(_WIN32)
// A file of our own in the user's temporary folder: CREATE_NEW never opens
// one that is there, so a name taken is tried again with the next number.
HANDLE CreateTemporary(std::string *error, std::string *where) {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        *error = "cannot find the temporary folder: " + SystemErrorText();
        return INVALID_HANDLE_VALUE;
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    where->assign(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(length), where->data(), n, nullptr, nullptr);
    if (!where->empty() && where->back() == '\\') where->pop_back();
    static volatile LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = std::wstring(folder) + L"dbfconv-" + std::to_wstring(GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(InterlockedIncrement(&counter)) + L"-" +
                                  std::to_wstring(GetTickCount()) + L".tmp";
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    *error = "cannot create a temporary file: " + SystemErrorText();
    return INVALID_HANDLE_VALUE;
}
#else
int CreateTemporary(std::string *error, std::string *where) {
    const char *folder = std::getenv("TMPDIR");
    const std::string dir = folder != nullptr && *folder != 0 ? folder : "/tmp";
    *where = dir;
#if defined(O_TMPFILE)
    // A file that never has a name: nothing to remove, and no name another
    // program could put a file of its own under.
    const int unnamed = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return unnamed;
    // A file system without unnamed files: a named one, below.
#endif
    // A folder of our own first (mkdtemp: made exclusively, ours alone to
    // write in), so that no other program can put a file of its own under
    // the name we remove; the file is made in it exclusively, then its name
    // and the folder go at once.
    std::string own = dir + "/dbfconv-XXXXXX";
    if (::mkdtemp(own.data()) == nullptr) {
        *error = "cannot create a temporary file in " + dir + ": " + std::strerror(errno);
        return -1;
    }
    const std::string path = own + "/spool";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int saved = errno;
    if (fd >= 0) ::unlink(path.c_str());
    ::rmdir(own.c_str());
    if (fd < 0) {
        *error = "cannot create a temporary file in " + dir + ": " + std::strerror(saved);
        return -1;
    }
    return fd;
}
#endif

}  // namespace

Spool::~Spool() {
#if defined(_WIN32)
    if (file_ != nullptr) CloseHandle(static_cast<HANDLE>(file_));
#else
    if (fd_ >= 0) ::close(fd_);
#endif
}

bool Spool::Fail(const std::string &what) {
    failed_ = true;
    error_ = what;
    memory_.clear();
    memory_.shrink_to_fit();
    return false;
}

bool Spool::Spill() {
    if (!inFile_) {
#if defined(_WIN32)
        HANDLE h = CreateTemporary(&error_, &folder_);
        if (h == INVALID_HANDLE_VALUE) return Fail(error_);
        file_ = h;
#else
        fd_ = CreateTemporary(&error_, &folder_);
        if (fd_ < 0) return Fail(error_);
#endif
        inFile_ = true;
    }
    if (!RoomFor(memory_.size())) return false;
    size_t done = 0;
    while (done < memory_.size()) {
        const size_t want = std::min<size_t>(memory_.size() - done, kSpillWriteBytes);
        const int64_t at = fileBytes_ + static_cast<int64_t>(done);
#if defined(_WIN32)
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(static_cast<uint64_t>(at));
        where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
        DWORD wrote = 0;
        if (WriteFile(static_cast<HANDLE>(file_), memory_.data() + done, static_cast<DWORD>(want), &wrote,
                      &where) == 0) {
            return Fail("cannot write the temporary file: " + SystemErrorText());
        }
#else
        const ssize_t wrote = ::pwrite(fd_, memory_.data() + done, want, static_cast<off_t>(at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return Fail("cannot write the temporary file: " + SystemErrorText());
#endif
        done += static_cast<size_t>(wrote);
    }
    fileBytes_ += static_cast<int64_t>(done);
    memory_.clear();
    return true;
}

bool Spool::RoomFor(size_t more) {
    uint64_t free = 0, total = 0;
#if defined(_WIN32)
    ULARGE_INTEGER available{}, size{};
    const int n = MultiByteToWideChar(CP_UTF8, 0, folder_.data(), static_cast<int>(folder_.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, folder_.data(), static_cast<int>(folder_.size()), wide.data(), n);
    if (GetDiskFreeSpaceExW(wide.c_str(), &available, &size, nullptr) == 0) return true;  // cannot tell: on
    free = available.QuadPart;
    total = size.QuadPart;
#else
    struct statvfs st {};
    if (::fstatvfs(fd_, &st) != 0) return true;  // cannot tell: on
    free = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    total = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
#endif
    const uint64_t reserve = total / 100 * limits_.reservePercent;
    if (free >= reserve && free - reserve >= more) return true;
    return Fail("the temporary folder " + folder_ + " would have less than " +
                std::to_string(limits_.reservePercent) + "% of its file system free (" + std::to_string(free) +
                " of " + std::to_string(total) + " bytes are) after the " + std::to_string(Size()) +
                " bytes spooled so far; stopped (set " + kFolderVariable + " to a folder with more room)");
}

bool Spool::Append(const void *bytes, size_t count) {
    if (failed_) return false;
    if (limits_.most > 0 && static_cast<uint64_t>(Size()) + count > static_cast<uint64_t>(limits_.most)) {
        return Fail("it is longer than the spool limit of " + std::to_string(limits_.most) +
                    " bytes; stopped after " + std::to_string(Size()) + " bytes");
    }
    const auto *from = static_cast<const uint8_t *>(bytes);
    while (count > 0) {
        // The whole bound at once: growing by doubling would copy, and would
        // overshoot it.
        if (memory_.capacity() < bound_) memory_.reserve(bound_);
        if (memory_.size() == bound_ && !Spill()) return false;
        const size_t n = std::min(count, bound_ - memory_.size());
        memory_.insert(memory_.end(), from, from + n);
        from += n;
        count -= n;
    }
    return true;
}

// Without a file the bytes stay where they are, which keeps pointers from MemoryAt valid. With
// one, memory_ ends up empty and ReadAt takes everything from the file.
bool Spool::Seal() {
    if (failed_) return false;
    if (!inFile_) return true;
    if (!Spill()) return false;
    memory_.shrink_to_fit();
    return true;
}

// One call reads from the file or from memory_, not both, so a short count does not mean the end.
// With 8 bytes in the file and 2 in memory_, asking for 4 at offset 6 gives 2, and asking again at
// 8 gives the other 2. The position travels with each system call, so readers share no file
// pointer.
int64_t Spool::ReadAt(int64_t offset, void *buffer, size_t size) const {
    if (offset < 0 || offset >= Size() || size == 0) return 0;
    if (offset >= fileBytes_) {
        const auto at = static_cast<size_t>(offset - fileBytes_);
        const size_t n = std::min(size, memory_.size() - at);
        std::memcpy(buffer, memory_.data() + at, n);
        return static_cast<int64_t>(n);
    }
    // From the file, up to where the write buffer takes over.
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(std::min<size_t>(size, 1u << 30)),
                                                              fileBytes_ - offset));
#if defined(_WIN32)
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (ReadFile(static_cast<HANDLE>(file_), buffer, static_cast<DWORD>(want), &got, &where) == 0) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
#else
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, want, static_cast<off_t>(offset));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
#endif
}

bool SpoolStream(std::FILE *stream, Spool &spool, std::string *error) {
    std::vector<uint8_t> block(64u << 10);
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), stream);
        if (got > 0 && !spool.Append(block.data(), got)) {
            *error = spool.Error();
            return false;
        }
        if (got < block.size()) break;
    }
    // A short fread means either the end or an error, and only ferror tells them apart. Bytes read
    // before the error are already in the spool.
    if (std::ferror(stream) != 0) {
        *error = "cannot read it: " + SystemErrorText();
        return false;
    }
    if (!spool.Seal()) {
        *error = spool.Error();
        return false;
    }
    return true;
}

// On false, the front of buffer may already hold bytes taken before the end. next_ stays put when
// a refill fails, so another call tries the same offset again.
bool SpoolReader::Read(void *buffer, size_t size) {
    auto *out = static_cast<uint8_t *>(buffer);
    while (size > 0) {
        if (used_ == block_.size()) {
            block_.resize(64u << 10);
            const int64_t got = spool_.ReadAt(next_, block_.data(), block_.size());
            if (got <= 0) {
                block_.clear();
                used_ = 0;
                return false;
            }
            // Shrunk to what arrived, so that used_ == block_.size() means the block is used up
            // even after a short read.
            block_.resize(static_cast<size_t>(got));
            used_ = 0;
            next_ += got;
        }
        const size_t n = std::min(size, block_.size() - used_);
        std::memcpy(out, block_.data() + used_, n);
        used_ += n;
        out += n;
        size -= n;
    }
    return true;
}

}  // namespace hostkit
