/*
 * Copies each frame's bytes into its own fenced buffer and turns the copied plane records to point
 * there.
 */
#include "support/guarded_bracket.h"

#include <cstring>

namespace tvtest {

GuardedBracket::GuardedBracket(const Bracket &b)
{
    for (int k = 0; k < 3; ++k) {
        const Frame &f = b.frames[k];
        buf[k].reset(new Guarded(f.data.size()));
        std::memcpy(buf[k]->data(), f.data.data(), f.data.size());
        in[k] = f.rec;
        // Offsets are kept: a plane 3072 bytes into f.data starts 3072 bytes into the copy; null
        // planes stay null.
        for (int p = 0; p < 4; ++p)
            if (f.rec.ppu8Plane[p]) in[k].ppu8Plane[p] = buf[k]->data() + (f.rec.ppu8Plane[p] - f.data.data());
    }
}

std::vector<uint8_t> GuardedBracket::bytes(int k) const
{
    return std::vector<uint8_t>(buf[k]->data(), buf[k]->data() + buf[k]->size());
}

} // namespace tvtest
