// What the import fuzz targets share: a plan with small limits, and the
// checks every plan must pass whatever the bytes were: names the window can
// hold, text that is UTF-8 with the window's line ends, parents before children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "importers/Plan.h"
#include "importers/Source.h"
#include "store/ShortText.h"
#include "text/Text.h"

namespace korvana::fuzzing {

inline importers::Limits smallLimits() {
    importers::Limits l;
    l.fileBytes = 1 << 20;
    l.textBytes = 1 << 18;
    l.totalBytes = 1 << 22;
    l.items = 5000;
    l.depth = 64;
    return l;
}

inline void checkPlan(const importers::Plan& plan) {
    int index = 0;
    for (const importers::PlanItem& item : plan.items()) {
        ++index;
        CHECK(!item.name.empty());
        CHECK(isUtf8(item.name));
        CHECK(cutToCharacters(item.name, 255) == item.name);
        for (unsigned char c : item.name) CHECK(c >= 0x20 && c != 0x7F);
        CHECK(item.category || item.name != "-");
        CHECK(item.parent >= 0 && item.parent < index);
        CHECK(item.parent == 0 || plan.items()[std::size_t(item.parent) - 1].category);
        CHECK(isUtf8(item.code) && isUtf8(item.notes));
        CHECK(isCrLf(item.code) && isCrLf(item.notes));
    }
}

// One run of a reader over a plan with small limits: the plan it leaves
// passes the checks, or it stopped with an ImportError.
template <class Read>
int readerRun(Read read) {
    const importers::Limits limits = smallLimits();
    importers::Plan plan(limits);
    try {
        read(plan, limits);
    } catch (const importers::ImportError&) {
        return 0;
    }
    checkPlan(plan);
    return 0;
}

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace korvana::fuzzing
