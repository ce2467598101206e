/* Caller buffers fenced by inaccessible pages, for tests and fuzz targets
 * that must see any read or write outside a caller's frame fault at once. */
#ifndef TERVANE_TESTS_SUPPORT_GUARDED_H
#define TERVANE_TESTS_SUPPORT_GUARDED_H

#include <stddef.h>
#include <stdint.h>

namespace tvtest {

/* A buffer of exactly `size` bytes whose end touches a PROT_NONE page and
 * whose first page is preceded by one; the bytes between that page and the
 * buffer's start are poisoned for AddressSanitizer. */
class Guarded {
  public:
    explicit Guarded(size_t size);
    ~Guarded();
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

  private:
    uint8_t *map_ = nullptr, *data_ = nullptr;
    size_t mapSize_ = 0, size_ = 0;
};

} // namespace tvtest

#endif
