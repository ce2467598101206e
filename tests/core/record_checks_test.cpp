// Record functions and the down-scalers refuse records whose planes are
// missing or whose pitch is shorter than a row, before touching a byte; the
// record copies return 2, the void scalers write nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core/image_record.h"
#include "support/guarded.h"
#include "tervane_hdr.h"

namespace {

using tvtest::Guarded;

/* An NV12 record of the given pitch over one fenced buffer of pitch x
 * (height + height / 2) bytes. */
struct FencedNv12 {
    // The chroma plane sits in the same buffer right after the luma rows. For 62 x 17 at pitch 64
    // that is 17 + 8 = 25 rows or 1600 bytes, with chroma starting at 1088; the odd height's half
    // is rounded down.
    Guarded buf;
    OSKV_OFFSCREEN rec{};
    FencedNv12(int w, int h, int pitch) : buf((size_t)pitch * (h + h / 2))
    {
        memset(buf.data(), 100, buf.size());
        rec.u32PixelArrayFormat = QEV_FMT_NV12;
        rec.width = w;
        rec.height = h;
        rec.pitch[0] = rec.pitch[1] = pitch;
        rec.ppu8Plane[0] = buf.data();
        rec.ppu8Plane[1] = buf.data() + (size_t)pitch * h;
    }
};

/* A planar 4:4:4 destination of w x h. */
struct Dest {
    std::vector<uint8_t> px;
    OSKV_OFFSCREEN rec{};
    // The fill value 7 differs from the 100 in the source records, so a source sample copied into
    // any of the planes shows up in untouched().
    Dest(int w, int h) : px((size_t)w * h * 3, 7)
    {
        rec.u32PixelArrayFormat = QEV_FMT_I444;
        rec.width = w, rec.height = h;
        // Three full-size planes lie back to back with no padding: for 62 x 17 they start at 0,
        // 1054 and 2108.
        for (int k = 0; k < 3; ++k) rec.pitch[k] = w, rec.ppu8Plane[k] = px.data() + (size_t)k * w * h;
    }
    bool untouched() const
    {
        for (uint8_t v : px)
            if (v != 7) return false;
        return true;
    }
};

} // namespace

// Damages one field of an otherwise valid record pair at a time, first on the source and then on
// the destination, and runs every copy form on it.
TEST(RecordChecks, CopiesRefuseMissingPlanesAndShortPitches)
{
    // A 62 wide NV12 row needs 62 bytes in either plane, so a pitch of 14 is too short. The pitch
    // of -64 has a sufficient magnitude and must be refused for its sign.
    const std::function<void(OSKV_OFFSCREEN &)> mistakes[] = {
        [](OSKV_OFFSCREEN &r) { r.ppu8Plane[0] = nullptr; },
        [](OSKV_OFFSCREEN &r) { r.ppu8Plane[1] = nullptr; },
        [](OSKV_OFFSCREEN &r) { r.pitch[0] = 14; },
        [](OSKV_OFFSCREEN &r) { r.pitch[1] = 14; },
        [](OSKV_OFFSCREEN &r) { r.pitch[0] = r.pitch[1] = -64; },
    };
    int n = 0;
    for (const auto &m : mistakes)
        for (bool onSource : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mistake " << n << (onSource ? " on the source" : " on the destination"));
            // Both records are built anew in each pass, so exactly one mistake is present at a
            // time.
            FencedNv12 a(62, 17, 64), b(62, 17, 64);
            m(onSource ? a.rec : b.rec);
            EXPECT_EQ(QEV_CopyImage_UKL(&b.rec, &a.rec), QEV_ERR_PARAM);
            // The rectangle is even and lies well inside 62 x 17, which leaves the damaged record
            // as the only reason to refuse.
            const QEV_RECT r = {2, 2, 40, 12};
            EXPECT_EQ(QEV_CopyImageROI_UKL(&b.rec, &r, &a.rec, &r), QEV_ERR_PARAM);
            EXPECT_EQ(QEV_CopyImageROIOddRect_UKL(&b.rec, &r, &a.rec, &r), QEV_ERR_PARAM);
            // Clone and crop take a single existing record, so they are tried only when the damage
            // is on the source.
            if (onSource) {
                // Starts as a non-null dummy, so the null check after the first clone proves that
                // the failing call cleared the output pointer.
                OSKV_OFFSCREEN *clone = (OSKV_OFFSCREEN *)1;
                EXPECT_EQ(QEV_CloneImage_UKL(&clone, &a.rec, nullptr), QEV_ERR_PARAM);
                EXPECT_EQ(clone, nullptr);
                EXPECT_EQ(QEV_CloneImageROI_UKL(&clone, &a.rec, &r, nullptr), QEV_ERR_PARAM);
                EXPECT_EQ(clone, nullptr);
                // Cropping edits the record itself, so a refused crop must leave its size, pitches
                // and plane pointers as they were.
                const OSKV_OFFSCREEN before = a.rec;
                EXPECT_EQ(QEV_CropImage_UKL(&a.rec, &r), QEV_ERR_PARAM);
                EXPECT_EQ(memcmp(&before, &a.rec, sizeof before), 0);
            }
            for (size_t k = 0; k < b.buf.size(); ++k) ASSERT_EQ(b.buf.data()[k], 100) << k;
            // Counts passes, two for each table entry: number 5 in the trace is entry 2 on the
            // destination.
            ++n;
        }
}

/* NV12 62 x 17 at pitch 14: the scalers once read past the source. */
TEST(RecordChecks, ScalersRefuseShortPitchesAndNegativeSizes)
{
    typedef void (*Member)(const OSKV_OFFSCREEN *, OSKV_OFFSCREEN *, const QEV_SCALERECT *);
    const Member members[] = {ResampleImage1_YCBCR420_YPUV, ResampleImage2_YCBCR420_YPUV,
                              ResampleImage3_YCBCR420_YPUV, ResampleImage8_YCBCR420_YPVU,
                              ResampleImage1_YCBCR422_YPUV};
    // The buffer holds 14 * 25 = 350 bytes. The last chroma row starts at 336, so reading 62 bytes
    // there would run 48 bytes past the end.
    FencedNv12 src(62, 17, 14);
    for (Member m : members) {
        Dest d(62, 17);
        m(&src.rec, &d.rec, nullptr);
        EXPECT_TRUE(d.untouched());
    }
    // The same short source through the entry that takes the scale as a number; unlike the void
    // members it can report the refusal.
    for (int scale : {1, 2, 3, 8}) {
        Dest d(62, 17);
        EXPECT_EQ(KRD_ScaleCropImage(nullptr, &src.rec, &d.rec, nullptr, scale, 0), QEV_ERR_PARAM);
        EXPECT_TRUE(d.untouched());
    }
    /* planar members: a chroma pitch below half the width */
    FencedNv12 planar(62, 17, 64);
    planar.rec.u32PixelArrayFormat = QEV_FMT_I420;
    // Half of 62 is 31, so 30 is one byte short, while the luma pitch of 64 stays valid. Only a
    // check of the chroma planes can refuse this record.
    planar.rec.pitch[1] = planar.rec.pitch[2] = 30;
    // Each chroma plane has 8 rows of 30 bytes, so the last one ends at 1088 + 480 = 1568, inside
    // the 1600 byte buffer.
    planar.rec.ppu8Plane[2] = planar.rec.ppu8Plane[1] + 8 * 30;
    for (Member m : {ResampleImage2_YCBCR420_P, ResampleImage4_YCBCR420_P, ResampleImage_4_3_YCBCR420_P}) {
        Dest d(62, 17);
        m(&planar.rec, &d.rec, nullptr);
        EXPECT_TRUE(d.untouched());
    }
    /* a width of INT32_MIN has no last column to name */
    FencedNv12 neg(62, 17, 64);
    // A test for pitch below width does not catch this, since 64 is not below a negative number,
    // and width - 1 would overflow.
    neg.rec.width = INT32_MIN;
    for (Member m : members) {
        Dest d(62, 17);
        m(&neg.rec, &d.rec, nullptr);
        EXPECT_TRUE(d.untouched());
    }
    // The width is made valid again so that the height alone causes the refusal.
    neg.rec.width = 62;
    neg.rec.height = INT32_MIN;
    Dest d(62, 17);
    ResampleImage2_YCBCR420_YPUV(&neg.rec, &d.rec, nullptr);
    EXPECT_TRUE(d.untouched());
    EXPECT_EQ(KRD_ScaleCropImage(nullptr, &neg.rec, &d.rec, nullptr, 2, 0), QEV_ERR_PARAM);
}

/* Records laid out by QEV_CreateImage_UKL are usable as they are: an odd
 * width's half-width planar chroma rows hold width / 2 bytes. */
TEST(RecordChecks, RecordsOfTheLayoutAreCopiedClonedAndScaled)
{
    // Every format goes through create, fill, copy, clone and crop at the odd size 33 x 11.
    for (uint32_t fmt : {0x601u, 0x605u, 0x603u, 0x607u, 0x801u, 0x802u, 0x803u}) {
        SCOPED_TRACE(testing::Message() << std::hex << fmt);
        OSKV_OFFSCREEN *a = nullptr, *b = nullptr, *c = nullptr;
        ASSERT_EQ(QEV_CreateImage_UKL(&a, 33, 11, fmt, nullptr), QEV_OK);
        ASSERT_EQ(QEV_CreateImage_UKL(&b, 33, 11, fmt, nullptr), QEV_OK);
        int32_t rows[3], planes = 0;
        QEV_GetImagePlaneInfo_UKL(a, rows, &planes);
        // Each plane gets its own value, 50 for the first and 51 for the second, so a mix-up of
        // planes would be seen.
        for (int p = 0; p < planes; ++p) memset(a->ppu8Plane[p], 50 + p, (size_t)a->pitch[p] * rows[p]);
        EXPECT_EQ(QEV_CopyImage_UKL(b, a), QEV_OK);
        // Looks at the last chroma row, byte 15, the final one of the 33 / 2 = 16 bytes in a
        // half-width row. The pitch of a serves for b because both were created with the same size
        // and format.
        EXPECT_EQ(b->ppu8Plane[1][a->pitch[1] * (rows[1] - 1) + 15], 51);
        EXPECT_EQ(QEV_CloneImage_UKL(&c, a, nullptr), QEV_OK);
        QEV_FreeImage_UKL(&c, nullptr);
        const QEV_RECT r = {1, 1, 32, 10};
        // Crops b only after its copied bytes were checked; a stays whole for the scaling below.
        EXPECT_EQ(QEV_CropImage_UKL(b, &r), QEV_OK);
        if (fmt != 0x607u && fmt != 0x803u && fmt != 0x605u) {
            // The destination starts without planes and gets them from the call, so the test frees
            // the first plane itself. Scaling 33 by 2 rounds down to 16.
            OSKV_OFFSCREEN d{};
            EXPECT_EQ(KRD_ScaleCropImage(nullptr, a, &d, nullptr, 2, 1), QEV_OK);
            EXPECT_EQ(d.width, 16);
            MMemFree(nullptr, d.ppu8Plane[0]);
        }
        QEV_FreeImage_UKL(&a, nullptr);
        QEV_FreeImage_UKL(&b, nullptr);
    }
}
