// The description container questinfo.txt: unscrambling and the CRC check, packing it again, and
// reading the description text the way the quest loader reads it.
//
// Unpacking works in place and packing again with the same logic CRC and seed must give the
// container back: the same bytes when the CRC held, the same text bytes when it did not.
//
// In the libFuzzer build a custom mutator keeps the container whole: it unpacks the input, mutates
// the description text, and packs it again with a correct CRC, so that mutations reach the text
// instead of stopping at the check.
#include "FuzzSupport.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"
#include "quest/Quest.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

void readDescription(TBufQX& container) {
    TBlockParQX tree(true);
    container.PointerSet(16);
    try {
        tree.LoadFromBuf(container, false, IncludeQX::Forbid);
        // The fields the loader takes; a missing Id or Name fails the load.
        (void)tree.Par_GetByName(u"Id");
        (void)tree.Par_GetByName(u"Name");
    } catch (const ErrorQX&) {
        return;
    } catch (const AbortQX&) {
        return;
    }
    (void)StrToIntQX(tree.Par_GetByNameOrEmpty(u"ItemSize"));
    if (tree.Block_Count(u"Images") > 0) {
        const TBlockParQX* images = tree.Block_Get(u"Images");
        FUZZ_CHECK(images != nullptr, "Block_Count sees Images, Block_Get does not");
        for (int32_t i = 0; i < images->Par_Count(); ++i)
            (void)IsIntQX(images->Par_Get(i));
    }
    if (tree.Block_Count(u"Links") > 0) {
        const TBlockParQX* links = tree.Block_Get(u"Links");
        FUZZ_CHECK(links != nullptr, "Block_Count sees Links, Block_Get does not");
        for (int32_t i = 0; i < links->Par_Count(); ++i)
            (void)StrToIntQX(links->Par_GetName(i)), (void)links->Par_Get(i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    TBufQX container;
    if (size > 0) container.BufAdd(data, static_cast<int32_t>(size));
    uint32_t logicCrc = 0;
    const bool ok = QuestInfoUnpack(container, logicCrc);
    if (size < 16) {
        FUZZ_CHECK(!ok, "a container under 16 bytes unpacked");
        return 0;
    }
    FUZZ_CHECK(logicCrc == GetDwordLE(data + 4), "logic CRC not taken from offset 4");

    TBufQX text, again;
    if (container.Len > 16) text.BufAdd(container.Data + 16, container.Len - 16);
    QuestInfoPack(again, text, logicCrc, GetDwordLE(data + 12));
    const std::string packed = fuzz::Bytes(again.Data, again.Len);
    FUZZ_CHECK(packed.size() == size, "packing again changed the size");
    FUZZ_CHECK(GetDwordLE(packed.data()) == 0, "packing wrote a non-zero first word");
    if (ok)
        FUZZ_CHECK(packed.compare(4, std::string::npos, input, 4) == 0, "packing again changed the container");
    else
        FUZZ_CHECK(packed.compare(16, std::string::npos, input, 16) == 0, "packing again changed the text");

    if (ok) readDescription(container);
    return 0;
}

#ifdef TOLVARIN_LIBFUZZER
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand rnd(seed);
    if (size < 16 || maxSize < 16 || rnd() % 16 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    TBufQX container;
    container.BufAdd(data, static_cast<int32_t>(size));
    uint32_t logicCrc = 0;
    if (!QuestInfoUnpack(container, logicCrc) && rnd() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    uint32_t scrambleSeed = GetDwordLE(data + 12);
    if (rnd() % 32 == 0) scrambleSeed = static_cast<uint32_t>(rnd()) * 2u + static_cast<uint32_t>(rnd() & 1);
    if (rnd() % 32 == 0) logicCrc = static_cast<uint32_t>(rnd());

    std::string text(maxSize - 16, '\0');
    std::memcpy(text.data(), container.Data + 16, size - 16);
    const size_t len = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(text.data()), size - 16, maxSize - 16);
    TBufQX plain, out;
    if (len > 0) plain.BufAdd(text.data(), static_cast<int32_t>(len));
    QuestInfoPack(out, plain, logicCrc, scrambleSeed);
    const size_t n = std::min(static_cast<size_t>(out.Len), maxSize);
    std::memcpy(data, out.Data, n);
    return n;
}
#endif
