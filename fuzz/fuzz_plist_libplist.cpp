// Differential, against libplist: trees made from the bytes, written by libplist in the
// layouts other tools use, must read as themselves; our save of them must read back in
// libplist. The bytes only steer the making of the tree.
#include "FuzzChecks.h"
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzVerdict(FuzzChecks::libplistXml(fuzzInput(data, size), fuzzWorkDir()));
}
