// Placeholders for functions whose owners have not landed yet: weak, so the
// real definition replaces them at link time. Each returns "unsupported".
#include "core/engine_handle.h"
