// Raw frame files of the host tools: the byte layout of each format the engine
// fuses as camera dumps store it (a luma plane of pitch x aligned-height rows,
// the chroma plane or planes right after it), image records over such a
// buffer, private output files, an RGB picture of a frame through libpng and
// the progress line. Header-only, so that each tool stays one source file.
#ifndef TERVANE_TOOLS_RAW_FRAMES_H
#define TERVANE_TOOLS_RAW_FRAMES_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(TERVANE_HAVE_PNG)
#include <csetjmp>
#include <png.h>
#endif

#include "platform/platform.h"
#include "tervane_hdr.h"

namespace tvtool {

struct FormatName {
    const char *name;
    uint32_t code;
};

/* The layouts the engine fuses, by the names the tools take. */
inline const FormatName *formatNames(int *count)
{
    static const FormatName k[] = {{"nv12", QEV_FMT_NV12}, {"nv21", QEV_FMT_NV21}, {"lpi422h", QEV_FMT_LPI422H},
                                   {"i420", QEV_FMT_I420}, {"i422h", QEV_FMT_I422H}, {"yuyv", QEV_FMT_YUYV}};
    *count = (int)(sizeof k / sizeof k[0]);
    return k;
}

inline bool formatByName(const char *s, uint32_t *code)
{
    int n;
    const FormatName *f = formatNames(&n);
    for (int k = 0; k < n; k++)
        if (std::strcmp(s, f[k].name) == 0) {
            *code = f[k].code;
            return true;
        }
    return false;
}

inline const char *formatName(uint32_t code)
{
    int n;
    const FormatName *f = formatNames(&n);
    for (int k = 0; k < n; k++)
        if (f[k].code == code) return f[k].name;
    return "?";
}

/* Where each plane of one frame lies in its file. The pitch is the luma
 * row's bytes (YUYV: the packed row's); planar chroma rows take half of it,
 * rounded up. 4:2:0 chroma has half the aligned rows, rounded down, as the
 * engine's own frames (QEV_CreateImage_UKL) lay them out: an odd height's
 * last luma row shares the chroma row above it. */
struct Layout {
    uint32_t format = QEV_FMT_NV12;
    int32_t width = 0, height = 0, pitch = 0, alignedHeight = 0;
    int planes = 0;
    int64_t offset[3] = {0, 0, 0};
    int32_t planePitch[3] = {0, 0, 0};
    int64_t planeRows[3] = {0, 0, 0};
    int64_t bytes = 0; /* of the file */
    /* The buffer a frame is loaded into holds the planes in the file's order
     * and pitches, each starting on a 64-byte boundary as camera buffers do
     * (the engine keeps 16-bit rows in the planes of its output records),
     * and each 4:2:0 chroma plane followed by one spare row of neutral
     * bytes: an engine step that reads or writes half the height rounded up
     * of chroma rows stays inside its own plane. */
    int64_t bufferOffset[3] = {0, 0, 0};
    int64_t bufferBytes = 0;
};

/* The largest frame the engine indexes: its offsets are 32-bit products. */
const int64_t kMaxFrameBytes = INT32_MAX;
/* The smallest side the engine fuses (half an alignment block). */
const int32_t kMinSide = 16;

inline bool semiPlanar(uint32_t format)
{
    return format == QEV_FMT_NV12 || format == QEV_FMT_NV21 || format == QEV_FMT_LPI422H;
}

/* Fills *l from the geometry; false with the reason in *why when the engine
 * cannot take such a frame. A pitch or aligned height of 0 means the
 * smallest one. */
inline bool makeLayout(uint32_t format, int32_t width, int32_t height, int32_t pitch, int32_t alignedHeight,
                       Layout *l, std::string *why)
{
    char text[240];
    const bool packed = format == QEV_FMT_YUYV;
    if (width < kMinSide || height < kMinSide) {
        std::snprintf(text, sizeof text,
                      "a %ld x %ld frame is too small: the engine fuses frames of at least %ld x %ld", (long)width,
                      (long)height, (long)kMinSide, (long)kMinSide);
        *why = text;
        return false;
    }
    /* Interleaved chroma rows of an odd width end with a whole U-V pair. */
    const int64_t rowBytes = packed ? 2 * (int64_t)width : semiPlanar(format) ? 2 * (((int64_t)width + 1) / 2) : width;
    if (pitch == 0) pitch = (int32_t)(rowBytes > INT32_MAX ? INT32_MAX : rowBytes);
    if (alignedHeight == 0) alignedHeight = height;
    if (pitch < rowBytes) {
        std::snprintf(text, sizeof text, "a pitch of %ld bytes is shorter than a %s row of %ld pixels (%lld bytes%s)",
                      (long)pitch, formatName(format), (long)width, (long long)rowBytes,
                      rowBytes > width && !packed ? ": an odd width's last U-V pair is whole" : "");
        *why = text;
        return false;
    }
    if (alignedHeight < height) {
        std::snprintf(text, sizeof text, "the aligned height %ld is less than the height %ld", (long)alignedHeight,
                      (long)height);
        *why = text;
        return false;
    }
    Layout r;
    r.format = format;
    r.width = width;
    r.height = height;
    r.pitch = pitch;
    r.alignedHeight = alignedHeight;
    const int64_t A = alignedHeight, halfRows = A / 2;
    const int32_t halfPitch = (int32_t)(((int64_t)pitch + 1) / 2);
    r.planePitch[0] = pitch;
    r.planeRows[0] = A;
    switch (format) {
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
        r.planes = 2;
        r.planePitch[1] = pitch;
        r.planeRows[1] = halfRows;
        break;
    case QEV_FMT_LPI422H:
        r.planes = 2;
        r.planePitch[1] = pitch;
        r.planeRows[1] = A;
        break;
    case QEV_FMT_I420:
        r.planes = 3;
        r.planePitch[1] = r.planePitch[2] = halfPitch;
        r.planeRows[1] = r.planeRows[2] = halfRows;
        break;
    case QEV_FMT_I422H:
        r.planes = 3;
        r.planePitch[1] = r.planePitch[2] = halfPitch;
        r.planeRows[1] = r.planeRows[2] = A;
        break;
    case QEV_FMT_YUYV:
        r.planes = 1;
        break;
    default:
        *why = "the engine does not fuse this format";
        return false;
    }
    int64_t at = 0, bufferAt = 0;
    for (int k = 0; k < r.planes; k++) {
        r.offset[k] = at;
        bufferAt = (bufferAt + 63) & ~(int64_t)63;
        r.bufferOffset[k] = bufferAt;
        const int64_t planeBytes = (int64_t)r.planePitch[k] * r.planeRows[k];
        at += planeBytes;
        bufferAt += planeBytes + (k > 0 && r.planeRows[k] < A ? r.planePitch[k] : 0);
    }
    r.bytes = at;
    r.bufferBytes = bufferAt;
    if (r.bytes > kMaxFrameBytes) {
        std::snprintf(text, sizeof text,
                      "a %ld x %ld %s frame of pitch %ld and %ld rows takes %lld bytes, more than the engine "
                      "takes (%lld)",
                      (long)width, (long)height, formatName(format), (long)pitch, (long)alignedHeight,
                      (long long)r.bytes, (long long)kMaxFrameBytes);
        *why = text;
        return false;
    }
    *l = r;
    return true;
}

inline int64_t planeBytes(const Layout &l, int k) { return (int64_t)l.planePitch[k] * l.planeRows[k]; }

/* A buffer for one frame on a 64-byte boundary, the spare rows neutral;
 * null when out of memory. Freed with std::free. */
inline uint8_t *newFrameBuffer(const Layout &l)
{
    void *b = nullptr;
    if (posix_memalign(&b, 64, (size_t)l.bufferBytes) != 0) return nullptr;
    std::memset(b, 128, (size_t)l.bufferBytes);
    return static_cast<uint8_t *>(b);
}

/* Image record of a frame loaded into a buffer at `data`. */
inline OSKV_OFFSCREEN recordOf(const Layout &l, uint8_t *data)
{
    OSKV_OFFSCREEN r;
    std::memset(&r, 0, sizeof r);
    r.u32PixelArrayFormat = l.format;
    r.width = l.width;
    r.height = l.height;
    for (int k = 0; k < l.planes; k++) {
        r.ppu8Plane[k] = data + l.bufferOffset[k];
        r.pitch[k] = l.planePitch[k];
    }
    return r;
}

inline uint8_t clampByte(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

/* One pixel to RGB: full-range BT.601 (as the camera's JPEG path uses), Q16. */
inline void rgbPixel(int Y, int U, int V, uint8_t *rgb)
{
    const int u = U - 128, v = V - 128, yq = Y * 65536 + 32768;
    rgb[0] = clampByte((yq + 91881 * v) >> 16);
    rgb[1] = clampByte((yq - 22554 * u - 46802 * v) >> 16);
    rgb[2] = clampByte((yq + 116130 * u) >> 16);
}

/* One row of 8-bit RGB from the frame in its buffer. Pixel x takes the chroma sample of
 * its pair, x / 2, `step` bytes apart in every layout; a 4:2:0 row takes the
 * chroma row above it, and an odd height's last row the last chroma row
 * there is. An odd-width YUYV row ends in a pixel without a V byte: its V
 * is neutral. */
inline void rgbRow(const Layout &l, const uint8_t *d, int y, uint8_t *rgb)
{
    const int64_t P = l.pitch;
    int64_t cy = y;
    if (l.format == QEV_FMT_NV12 || l.format == QEV_FMT_NV21 || l.format == QEV_FMT_I420) {
        cy = y >> 1;
        if (cy > l.planeRows[1] - 1) cy = l.planeRows[1] - 1;
    }
    const uint8_t *yr = d + y * P, *ur, *vr;
    int64_t ys = 1, cs;
    switch (l.format) {
    case QEV_FMT_YUYV:
        ys = 2;
        ur = yr + 1;
        vr = yr + 3;
        cs = 4;
        break;
    case QEV_FMT_NV21:
        vr = d + l.bufferOffset[1] + cy * P;
        ur = vr + 1;
        cs = 2;
        break;
    case QEV_FMT_NV12:
    case QEV_FMT_LPI422H:
        ur = d + l.bufferOffset[1] + cy * P;
        vr = ur + 1;
        cs = 2;
        break;
    default: /* I420, I422H */
        ur = d + l.bufferOffset[1] + cy * l.planePitch[1];
        vr = d + l.bufferOffset[2] + cy * l.planePitch[2];
        cs = 1;
        break;
    }
    const bool lastWithoutV = l.format == QEV_FMT_YUYV && (l.width & 1);
    const int n = lastWithoutV ? l.width - 1 : l.width;
    for (int x = 0; x < n; x++) {
        const int64_t c = (int64_t)(x >> 1) * cs;
        rgbPixel(yr[x * ys], ur[c], vr[c], rgb + 3 * (int64_t)x);
    }
    if (lastWithoutV) rgbPixel(yr[n * ys], ur[(int64_t)(n >> 1) * cs], 128, rgb + 3 * (int64_t)n);
}

/* An output file: opened before the run so that a bad path is refused before
 * any work, never through a symbolic link, readable by its owner only.
 * Nothing is written into it until writeRaw() or writePng(); an output that
 * this run created and did not finish is removed by dropOutput(). */
struct OutFile {
    std::string path;
    int fd = -1;
    bool created = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

inline bool openOutput(const std::string &path, OutFile *o, std::string *why)
{
    o->path = path;
    o->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    o->created = o->fd >= 0;
    if (o->fd < 0 && errno == EEXIST) o->fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (o->fd < 0) {
        *why = errno == ELOOP ? "it is a symbolic link, which is not followed" : std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(o->fd, &st) != 0 || (S_ISREG(st.st_mode) && fchmod(o->fd, 0600) != 0)) {
        *why = std::strerror(errno);
        close(o->fd);
        o->fd = -1;
        if (o->created) unlink(path.c_str());
        o->created = false;
        return false;
    }
    o->dev = st.st_dev;
    o->ino = st.st_ino;
    return true;
}

/* Whether two open outputs are one file. */
inline bool sameFile(const OutFile &a, const OutFile &b)
{
    return a.fd >= 0 && b.fd >= 0 && a.dev == b.dev && a.ino == b.ino;
}

/* Gives up an output: closes it, and removes it when this run created it
 * and did not finish writing it. */
inline void dropOutput(OutFile *o)
{
    if (o->fd >= 0) close(o->fd);
    o->fd = -1;
    if (o->created) unlink(o->path.c_str());
    o->created = false;
}

/* A stream over the output, emptied first when it is a regular file; null
 * on failure. */
inline FILE *outputStream(OutFile *o)
{
    struct stat st;
    if (o->fd < 0) {
        errno = EBADF;
        return nullptr;
    }
    if (fstat(o->fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(o->fd, 0) != 0) return nullptr;
    FILE *f = fdopen(o->fd, "wb");
    if (!f) return nullptr;
    o->fd = -1;
    return f;
}

/* Closes a finished output; a file written in full is kept from then on. */
inline bool finishOutput(OutFile *o, FILE *f, bool ok, std::string *why)
{
    if (!ok && why->empty()) *why = std::strerror(errno ? errno : EIO);
    if (f && std::fclose(f) != 0 && ok) {
        ok = false;
        *why = std::strerror(errno);
    }
    if (ok) o->created = false;
    return ok;
}

inline bool writeRaw(OutFile *o, const uint8_t *data, size_t bytes, std::string *why)
{
    why->clear();
    errno = 0;
    FILE *f = outputStream(o);
    const bool ok = f && std::fwrite(data, 1, bytes, f) == bytes;
    return finishOutput(o, f, ok, why);
}

/* Writes the frame in its buffer as the file layout has it. */
inline bool writeFrame(OutFile *o, const Layout &l, const uint8_t *buffer, std::string *why)
{
    why->clear();
    errno = 0;
    FILE *f = outputStream(o);
    bool ok = f != nullptr;
    for (int k = 0; k < l.planes && ok; k++) {
        const size_t n = (size_t)planeBytes(l, k);
        ok = std::fwrite(buffer + l.bufferOffset[k], 1, n, f) == n;
    }
    return finishOutput(o, f, ok, why);
}

#if defined(TERVANE_HAVE_PNG)
inline constexpr bool kPngBuiltIn = true;

namespace detail {
inline bool pngRows(png_structp png, png_infop info, const Layout &l, const uint8_t *d, std::vector<uint8_t> &row)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, (png_uint_32)l.width, (png_uint_32)l.height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < l.height; y++) {
        rgbRow(l, d, y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}
} // namespace detail

/* Writes the frame as an 8-bit RGB PNG of width x height pixels. */
inline bool writePng(OutFile *o, const Layout &l, const uint8_t *d, std::string *why)
{
    why->clear();
    errno = 0;
    std::vector<uint8_t> row((size_t)l.width * 3);
    FILE *f = outputStream(o);
    if (!f) return finishOutput(o, f, false, why);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info) {
        png_init_io(png, f);
        ok = detail::pngRows(png, info, l, d, row);
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) *why = "libpng could not write it";
    return finishOutput(o, f, ok, why);
}
#else
inline constexpr bool kPngBuiltIn = false;

inline bool writePng(OutFile *, const Layout &, const uint8_t *, std::string *why)
{
    *why = "PNG support is not built in";
    return false;
}
#endif

/* Progress on a terminal: one line rewritten in place. The line is ended
 * before anything else is printed on the terminal: at 100 %, by
 * endProgress() after a run (the tone road stops short of 100 %) and before
 * each of the library's log lines, which the tools take through
 * installLogSink(). Progress is shown only when standard error is a
 * terminal. */
namespace detail {
inline std::mutex &terminalLock()
{
    static std::mutex m;
    return m;
}
inline bool &progressOpen()
{
    static bool open = false;
    return open;
}
/* Ends an open progress line; the terminal lock is held. */
inline void breakProgressLine()
{
    if (progressOpen()) std::fputc('\n', stderr);
    progressOpen() = false;
}
} // namespace detail

inline int32_t showProgress(int32_t percent, int32_t, void *)
{
    static const bool tty = isatty(2) != 0;
    if (!tty) return 0;
    std::lock_guard<std::mutex> lock(detail::terminalLock());
    std::fprintf(stderr, "\rprogress %3d%%", (int)percent);
    detail::progressOpen() = true;
    if (percent >= 100) detail::breakProgressLine();
    std::fflush(stderr);
    return 0;
}

/* Ends a progress line that the run left open. */
inline void endProgress()
{
    std::lock_guard<std::mutex> lock(detail::terminalLock());
    detail::breakProgressLine();
}

/* The library's log lines, as it writes them itself: below the level that
 * TERVANE_LOG_LEVEL names (debug, info, warn, error, silent; default warn)
 * nothing, else "L/tag: text" on standard error, on a line of its own. */
inline void logLine(int level, const char *tag, const char *text, void *)
{
    static const int threshold = [] {
        const char *v = std::getenv("TERVANE_LOG_LEVEL");
        switch (v && *v ? v[0] | 0x20 : 'w') {
        case 'd': return (int)TV_LOG_DEBUG;
        case 'i': return (int)TV_LOG_INFO;
        case 'e': return (int)TV_LOG_ERROR;
        case 's': return (int)TV_LOG_ERROR + 1;
        default: return (int)TV_LOG_WARN;
        }
    }();
    if (level < threshold) return;
    const char *name = level == TV_LOG_DEBUG  ? "D"
                       : level == TV_LOG_INFO ? "I"
                       : level == TV_LOG_WARN ? "W"
                       : level == TV_LOG_ERROR ? "E"
                                               : "?";
    const size_t n = std::strlen(text);
    std::lock_guard<std::mutex> lock(detail::terminalLock());
    detail::breakProgressLine();
    std::fprintf(stderr, "%s/%s: %s%s", name, tag ? tag : "", text, (n && text[n - 1] == '\n') ? "" : "\n");
}

inline void installLogSink() { tv_log_set_sink(logLine, nullptr); }

} // namespace tvtool

#endif
