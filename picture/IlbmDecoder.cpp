/*
 * Turns ILBM bytes into an 8-bit RGB picture by running FFmpeg in a child process. ReadIlbmFile
 * gets a file's bytes under a size cap. DecodeIlbmBytes checks the IFF header and the body's
 * length and takes colour zero. RunDecoder then gives the bytes to FFmpeg as standard input
 * through MemoryFile, under processor, memory and wall-clock limits, and gathers its PPM output
 * and its messages. ParsePpm checks that PPM and scales it to bytes.
 */
#include "picture/IlbmDecoder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace quadwise {

namespace {

// An ILBM file larger than this is no brush.
constexpr std::int64_t MostIlbmBytes = std::int64_t(64) << 20;
// The decoder's limits: seconds of processor time and of waiting, bytes of
// address space. A picture of MostBrushPixels decodes in well under a second.
constexpr rlim_t DecoderSeconds = 10;
constexpr int WaitSeconds = 20;
constexpr rlim_t DecoderMemory = rlim_t(1) << 30;
// A PPM of the largest picture at two bytes a channel, and its header.
constexpr std::size_t MostPpmBytes = std::size_t(MostBrushPixels) * 6 + 64;

} // namespace

bool ReadIlbmFile(const std::string& path, std::string& bytes, std::string& error) {
    // O_CLOEXEC keeps this descriptor out of any program a child process runs.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        // Bytes are appended to what bytes already holds. Reading stops once the total passes 64
        // MiB, so at most one buffer beyond the cap is read.
        bytes.append(buffer, std::size_t(got));
        if (std::int64_t(bytes.size()) > MostIlbmBytes) {
            error = "larger than 64 MiB";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

namespace {

// The first line of what the decoder said.
std::string FirstLine(const std::string& said) {
    return said.substr(0, said.find('\n'));
}

// The bytes as a file of their own in memory, read from its start; -1 with
// the reason in error when one cannot be made.
int MemoryFile(const std::string& bytes, std::string& error) {
    // MFD_CLOEXEC keeps the file from FFmpeg except as the standard input it is duplicated onto.
    const int file = ::memfd_create("ilbm", MFD_CLOEXEC);
    if (file < 0) {
        error = std::strerror(errno);
        return -1;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(file, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write of nothing counts as an error, with EIO when errno gives none, so the loop
        // cannot spin.
        if (put <= 0) {
            error = std::strerror(errno != 0 ? errno : EIO);
            ::close(file);
            return -1;
        }
        done += std::size_t(put);
    }
    // Writing leaves the offset at the end. The child's standard input shares this offset, so
    // without the rewind FFmpeg would read nothing.
    if (::lseek(file, 0, SEEK_SET) != 0) {
        error = std::strerror(errno);
        ::close(file);
        return -1;
    }
    return file;
}

// Runs FFmpeg on the picture's bytes, its standard output into ppm. No shell
// and no argument comes from the picture's name: the bytes are its standard
// input, read as IFF whatever they hold. -xerror fails a picture whose body
// ends early, which FFmpeg would otherwise fill with what it has.
bool RunDecoder(const std::string& bytes, std::string& ppm, std::string& error) {
    const int input = MemoryFile(bytes, error);
    if (input < 0) {
        return false;
    }
    int out[2], err[2];
    // Both pipes are close-on-exec; the copies dup2 makes on 1 and 2 lack that flag, so only they
    // survive exec.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(input);
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(input);
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // A worker stopped for taking too long takes its decoder with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit seconds{DecoderSeconds, DecoderSeconds};
        const rlimit memory{DecoderMemory, DecoderMemory};
        ::setrlimit(RLIMIT_CPU, &seconds);
        ::setrlimit(RLIMIT_AS, &memory);
        // A failed dup2 and a failed execvp both exit with 127, which the parent reports as FFmpeg
        // missing when nothing was written.
        if (::dup2(input, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) {
            ::_exit(127);
        }
        ::closefrom(3);
        const char* const arguments[] = {
            "ffmpeg",    "-nostats", "-hide_banner", "-v",         "error",   "-xerror",
            "-threads",  "1",        "-f",           "iff",        "-i",      "pipe:0",
            "-frames:v", "1",        "-f",           "image2pipe", "-vcodec", "ppm",
            "-pix_fmt",  "rgb24",    "pipe:1",       nullptr};
        ::execvp("ffmpeg", const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    ::close(input);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends were closed above, whether or not fork failed, so each pipe reaches end of
    // file once the child exits.
    if (child < 0) {
        error = std::strerror(errno);
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }
    std::string said;
    bool tooLarge = false, tooLong = false;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    // Both pipes are read as data arrives, so FFmpeg cannot stall on a full message pipe while its
    // picture is awaited.
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0 && !tooLarge && !tooLong) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Whole seconds since start across all polls, so the limit covers the whole run, not each
        // wait.
        const long waited = long(now.tv_sec - start.tv_sec);
        if (waited >= WaitSeconds) {
            tooLong = true;
            break;
        }
        // Each wait lasts at most the seconds left.
        const int ready = ::poll(ends, 2, int(WaitSeconds - waited) * 1000);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A timeout sets tooLong. Any other poll error ends reading with neither flag set, and the
        // child is then waited for.
        if (ready <= 0) {
            tooLong = ready == 0;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // End of file or a read error closes that end, and reading goes on while the other end
            // is open.
            if (got <= 0) {
                ::close(ends[i].fd);
                ends[i].fd = -1;
                --open;
                continue;
            }
            std::string& into = i == 0 ? ppm : said;
            // Each pipe is held to MostPpmBytes on its own. Passing it stops reading, and the
            // child is then killed.
            if (into.size() + std::size_t(got) > MostPpmBytes) {
                tooLarge = true;
                break;
            }
            into.append(buffer, std::size_t(got));
        }
    }
    for (const pollfd& end : ends) {
        if (end.fd >= 0) {
            ::close(end.fd);
        }
    }
    // A child that may still be running is killed so that waitpid below returns.
    if (tooLarge || tooLong) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    // The child is always reaped before its result is judged, with waitpid retried on EINTR.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (tooLarge) {
        error = "more than " + std::to_string(MostBrushPixels) + " pixels";
        return false;
    }
    if (tooLong) {
        error = "its decoder took longer than " + std::to_string(WaitSeconds) + " s";
        return false;
    }
    if (WIFSIGNALED(status)) {
        // SIGXCPU comes when RLIMIT_CPU is reached; a SIGKILL is also reported as running out of
        // time.
        error = WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL
                    ? "its decoder ran out of time"
                    : "its decoder ended by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    // Exit 127 with no output at all is taken as execvp failing. Exit 127 after some output falls
    // to the next test as a plain failure.
    if (WEXITSTATUS(status) == 127 && ppm.empty() && said.empty()) {
        error = "FFmpeg, which decodes it, is not installed";
        return false;
    }
    if (WEXITSTATUS(status) != 0) {
        // Only the first line of FFmpeg's messages becomes the reason.
        error = said.empty() ? "its decoder failed" : FirstLine(said);
        return false;
    }
    return true;
}

// A PPM header's next number, after white space and comments.
bool HeaderNumber(const std::string& bytes, std::size_t& at, std::uint64_t& value) {
    for (;;) {
        // strchr also matches the string's terminator, so the NUL test keeps a zero byte from
        // counting as white space.
        while (at < bytes.size() && std::strchr(" \t\r\n\v\f", bytes[at]) != nullptr &&
               bytes[at] != '\0') {
            ++at;
        }
        // A '#' comment runs to the end of its line, and then white space is skipped again.
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') {
                ++at;
            }
            continue;
        }
        break;
    }
    const std::size_t first = at;
    value = 0;
    // At most 9 digits are read, so each number is under 10^9, and width*height*3*2 fits in 64
    // bits.
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - first < 9) {
        value = value * 10 + std::uint64_t(bytes[at] - '0');
        ++at;
    }
    // The number must be followed by a byte that is not a digit, so a tenth digit fails, and so
    // does a header that ends right after the number.
    return at > first && at < bytes.size() && !(bytes[at] >= '0' && bytes[at] <= '9');
}

} // namespace

bool ParsePpm(const std::string& bytes, Image& picture) {
    // Only binary P6 is read, which is what FFmpeg is asked to write.
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
        return false;
    }
    std::size_t at = 2;
    std::uint64_t width = 0, height = 0, maxval = 0;
    if (!HeaderNumber(bytes, at, width) || !HeaderNumber(bytes, at, height) ||
        !HeaderNumber(bytes, at, maxval)) {
        return false;
    }
    // One white-space byte ends the header.
    ++at;
    // 65535 is the largest maxval PPM allows. The pixel count is checked before samples is
    // computed below.
    if (width == 0 || height == 0 || maxval == 0 || maxval > 65535 ||
        width * height > MostBrushPixels) {
        return false;
    }
    // Above 255, each sample takes two bytes, most significant first.
    const std::uint64_t channelBytes = maxval > 255 ? 2 : 1;
    const std::uint64_t samples = width * height * 3;
    // at is at most the size here, since HeaderNumber left it before the last byte. Both extra and
    // missing sample bytes fail.
    if (bytes.size() - at != samples * channelBytes) {
        return false;
    }
    picture.width = int(width);
    picture.height = int(height);
    picture.pixels.assign(std::size_t(samples), 0);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    for (std::size_t i = 0; i < std::size_t(samples); ++i) {
        const std::uint64_t value =
            channelBytes == 2 ? std::uint64_t(data[2 * i]) << 8 | data[2 * i + 1] : data[i];
        if (value > maxval) {
            return false;
        }
        // Scaled with rounding to 0 to 255: maxval 255 keeps each value, and 32768 of 65535 gives
        // 128.
        picture.pixels[i] = std::uint8_t((value * 255 + maxval / 2) / maxval);
    }
    return true;
}

bool DecodeIlbm(const std::string& path, Image& picture, Rgb& colourZero, std::string& error) {
    std::string bytes;
    // The bytes are read into a fresh string, since ReadIlbmFile appends.
    return ReadIlbmFile(path, bytes, error) && DecodeIlbmBytes(bytes, picture, colourZero, error);
}

bool DecodeIlbmBytes(const std::string& bytes, Image& picture, Rgb& colourZero,
                     std::string& error) {
    // Bytes that did not come through ReadIlbmFile are held to the same 64 MiB cap.
    if (bytes.size() > std::size_t(MostIlbmBytes)) {
        error = "larger than 64 MiB";
        return false;
    }
    // An IFF FORM holds its 4-byte size after "FORM" and its type at bytes 8 to 11.
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "ILBM") != 0) {
        error = "not an IFF ILBM picture";
        return false;
    }
    // FFmpeg fills the rows a short body lacks; the body is counted first.
    if (!IlbmBodyWhole(bytes, error)) {
        return false;
    }
    // Colour zero stays black unless IlbmColourZero sets it.
    colourZero = {0, 0, 0};
    IlbmColourZero(bytes, colourZero);
    std::string ppm;
    if (!RunDecoder(bytes, ppm, error)) {
        return false;
    }
    // FFmpeg output that is not a whole P6 picture within the pixel limit fails here.
    if (!ParsePpm(ppm, picture)) {
        error = "its decoder gave no whole picture of at most " + std::to_string(MostBrushPixels) +
                " pixels";
        return false;
    }
    return true;
}

} // namespace quadwise
