/* A bracket copied into fenced caller buffers: each frame one contiguous
 * buffer of exactly its planes' bytes, with inaccessible pages around it. */
#ifndef TERVANE_TESTS_SUPPORT_GUARDED_BRACKET_H
#define TERVANE_TESTS_SUPPORT_GUARDED_BRACKET_H

#include <memory>
#include <vector>

#include "support/frames.h"
#include "support/guarded.h"

namespace tvtest {

struct GuardedBracket {
    std::unique_ptr<Guarded> buf[3];
    OSKV_OFFSCREEN in[3];
    explicit GuardedBracket(const Bracket &b);
    /* Frame k's bytes as they are now. */
    std::vector<uint8_t> bytes(int k) const;
};

} // namespace tvtest

#endif
