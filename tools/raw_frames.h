// Raw frame files of the host tools: the byte layout of each format the engine
// fuses as camera dumps store it (a luma plane of pitch x aligned-height rows,
// the chroma plane or planes right after it), image records over such a
// buffer, private output files and an RGB picture of a frame through libpng.
// Header-only, so that each tool stays one source file.
#ifndef TERVANE_TOOLS_RAW_FRAMES_H
#define TERVANE_TOOLS_RAW_FRAMES_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
 * rounded up. 4:2:0 chroma has half the aligned rows, rounded up. */
struct Layout {
    uint32_t format = QEV_FMT_NV12;
    int32_t width = 0, height = 0, pitch = 0, alignedHeight = 0;
    int planes = 0;
    int64_t offset[3] = {0, 0, 0};
    int32_t planePitch[3] = {0, 0, 0};
    int64_t planeRows[3] = {0, 0, 0};
    int64_t bytes = 0;
};

/* The largest frame the engine indexes: its offsets are 32-bit products. */
const int64_t kMaxFrameBytes = INT32_MAX;

/* Fills *l from the geometry; false with the reason in *why when the engine
 * cannot take such a frame. A pitch or aligned height of 0 means the
 * smallest one. */
inline bool makeLayout(uint32_t format, int32_t width, int32_t height, int32_t pitch, int32_t alignedHeight,
                       Layout *l, std::string *why)
{
    char text[200];
    const bool packed = format == QEV_FMT_YUYV;
    const int64_t rowBytes = packed ? 2 * (int64_t)width : width;
    if (width <= 0 || height <= 0) {
        *why = "WIDTH and HEIGHT must be positive";
        return false;
    }
    if (pitch == 0) pitch = (int32_t)(rowBytes > INT32_MAX ? INT32_MAX : rowBytes);
    if (alignedHeight == 0) alignedHeight = height;
    if (pitch < rowBytes) {
        std::snprintf(text, sizeof text, "a pitch of %ld bytes is shorter than a %s row of %ld pixels (%lld bytes)",
                      (long)pitch, formatName(format), (long)width, (long long)rowBytes);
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
    const int64_t A = alignedHeight, halfRows = (A + 1) / 2;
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
    int64_t at = 0;
    for (int k = 0; k < r.planes; k++) {
        r.offset[k] = at;
        at += (int64_t)r.planePitch[k] * r.planeRows[k];
    }
    r.bytes = at;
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

/* Image record of a frame whose file is loaded at `data`. */
inline OSKV_OFFSCREEN recordOf(const Layout &l, uint8_t *data)
{
    OSKV_OFFSCREEN r;
    std::memset(&r, 0, sizeof r);
    r.u32PixelArrayFormat = l.format;
    r.width = l.width;
    r.height = l.height;
    for (int k = 0; k < l.planes; k++) {
        r.ppu8Plane[k] = data + l.offset[k];
        r.pitch[k] = l.planePitch[k];
    }
    return r;
}

/* Full-range YUV (as the camera's JPEG path uses) of pixel (x, y); chroma
 * samples past the end of a row read as neutral. */
inline void pixelYuv(const Layout &l, const uint8_t *d, int x, int y, int *Y, int *U, int *V)
{
    const int64_t P = l.pitch;
    const int64_t xe = x & ~1;
    *U = *V = 128;
    switch (l.format) {
    case QEV_FMT_YUYV: {
        const uint8_t *row = d + y * P;
        *Y = row[2 * (int64_t)x];
        if (2 * xe + 1 < P) *U = row[2 * xe + 1];
        if (2 * xe + 3 < P) *V = row[2 * xe + 3];
        return;
    }
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
    case QEV_FMT_LPI422H: {
        *Y = d[y * P + x];
        const int64_t cy = l.format == QEV_FMT_LPI422H ? y : y / 2;
        const uint8_t *c = d + l.offset[1] + cy * P;
        int a = c[xe], b = xe + 1 < P ? c[xe + 1] : 128;
        if (l.format == QEV_FMT_NV21) std::swap(a, b);
        *U = a;
        *V = b;
        return;
    }
    default: { /* I420, I422H */
        *Y = d[y * P + x];
        const int64_t cy = l.format == QEV_FMT_I420 ? y / 2 : y;
        const int64_t cp = l.planePitch[1];
        *U = d[l.offset[1] + cy * cp + x / 2];
        *V = d[l.offset[2] + cy * cp + x / 2];
        return;
    }
    }
}

inline uint8_t clampByte(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

/* One row of 8-bit RGB from the frame, BT.601 full range in Q16. */
inline void rgbRow(const Layout &l, const uint8_t *d, int y, uint8_t *rgb)
{
    for (int x = 0; x < l.width; x++) {
        int Y, U, V;
        pixelYuv(l, d, x, y, &Y, &U, &V);
        const int u = U - 128, v = V - 128, yq = Y * 65536 + 32768;
        rgb[3 * x] = clampByte((yq + 91881 * v) >> 16);
        rgb[3 * x + 1] = clampByte((yq - 22554 * u - 46802 * v) >> 16);
        rgb[3 * x + 2] = clampByte((yq + 116130 * u) >> 16);
    }
}

/* An output file: opened before the run so that a bad path is refused before
 * any work, never through a symbolic link, readable by its owner only.
 * Nothing is written into it until commit(). */
struct OutFile {
    std::string path;
    int fd = -1;
    bool created = false;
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
    if (fstat(o->fd, &st) == 0 && S_ISREG(st.st_mode) && fchmod(o->fd, 0600) != 0) {
        *why = std::strerror(errno);
        close(o->fd);
        o->fd = -1;
        return false;
    }
    return true;
}

/* Gives up an output: closes it, and removes it when this run created it. */
inline void dropOutput(OutFile *o)
{
    if (o->fd < 0) return;
    close(o->fd);
    o->fd = -1;
    if (o->created) unlink(o->path.c_str());
}

/* A stream over the output, emptied first when it is a regular file; null
 * on failure (the descriptor is then closed). */
inline FILE *outputStream(OutFile *o)
{
    struct stat st;
    if (fstat(o->fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(o->fd, 0) != 0) return nullptr;
    FILE *f = fdopen(o->fd, "wb");
    if (!f) {
        close(o->fd);
        o->fd = -1;
        return nullptr;
    }
    o->fd = -1;
    return f;
}

inline bool writeRaw(OutFile *o, const uint8_t *data, size_t bytes, std::string *why)
{
    FILE *f = outputStream(o);
    bool ok = f && std::fwrite(data, 1, bytes, f) == bytes;
    if (!ok) *why = std::strerror(errno ? errno : EIO);
    if (f && std::fclose(f) != 0 && ok) {
        ok = false;
        *why = std::strerror(errno);
    }
    return ok;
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
    std::vector<uint8_t> row((size_t)l.width * 3);
    FILE *f = outputStream(o);
    if (!f) {
        *why = std::strerror(errno ? errno : EIO);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info) {
        png_init_io(png, f);
        ok = detail::pngRows(png, info, l, d, row);
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) ok = false;
    if (!ok) *why = "libpng could not write it";
    return ok;
}
#else
inline constexpr bool kPngBuiltIn = false;

inline bool writePng(OutFile *, const Layout &, const uint8_t *, std::string *why)
{
    *why = "PNG support is not built in";
    return false;
}
#endif

/* Progress on a terminal: one line rewritten in place and ended at 100 %, so
 * that whatever is printed next starts a line of its own. */
struct Progress {
    bool open = false;
};

inline Progress &progressState()
{
    static Progress p;
    return p;
}

inline int32_t showProgress(int32_t percent, int32_t, void *)
{
    static const bool tty = isatty(2) != 0;
    if (!tty) return 0;
    std::fprintf(stderr, "\rprogress %3d%%", (int)percent);
    progressState().open = percent < 100;
    if (percent >= 100) std::fputc('\n', stderr);
    return 0;
}

/* Ends a progress line that the run left open. */
inline void endProgress()
{
    if (progressState().open) std::fputc('\n', stderr);
    progressState().open = false;
}

} // namespace tvtool

#endif
