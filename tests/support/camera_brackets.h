/* Brackets as cameras deliver them, beyond the plain synthetic scene:
 * video-range frames (luma 16..235) with known shifts, a coloured ball that
 * moves between the frames, and a two-stop bracket whose bright frame is
 * mostly clipped. Each once cost real brackets their fusion. */
#ifndef TERVANE_TESTS_SUPPORT_CAMERA_BRACKETS_H
#define TERVANE_TESTS_SUPPORT_CAMERA_BRACKETS_H

#include "support/frames.h"

namespace tvtest {

/* Maps a full-range frame to video range in place: luma 16..235, chroma
 * 16..240 around 128. */
void toVideoRange(Frame &f);

/* The scene 1.5 stops apart and one stop brighter than makeBracket, in
 * video range: the reference has no dark ramp, so the bright frame would
 * once be fused without being aligned. The dark frame sees the scene moved
 * by (lowDx, lowDy), the bright frame by (overDx, overDy); with `shifted`
 * false every frame sees it unmoved (the truth to compare with). */
Bracket makeVideoRangeBracket(uint32_t format, int width, int height, int lowDx, int lowDy, int overDx,
                              int overDy, bool shifted = true);

/* Where the ball of makeBallBracket lies in frame k (0 dark, 1 mid,
 * 2 bright): centre and radius in pixels. */
struct Ball {
    int cx, cy, r;
};
Ball ballIn(int k, int width, int height);

/* The scene two stops apart, full range, with a red ball in a dark part of
 * the scene that moves 60 pixels to the right from each frame to the next
 * (drawn only when `withBall`). */
Bracket makeBallBracket(uint32_t format, int width, int height, bool withBall);

/* Two stops apart and 2.6 stops brighter than makeBracket: the bright frame
 * is mostly clipped, so its exposure value cannot go much below 0.2. */
Bracket makeClippedBracket(uint32_t format, int width, int height);

} // namespace tvtest

#endif
