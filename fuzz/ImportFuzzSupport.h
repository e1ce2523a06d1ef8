// What the import fuzz targets share: a plan with small limits, and the
// checks every plan must pass whatever the bytes were: names the window can
// hold, text that is UTF-8 with the window's line ends, parents before children.
#pragma once

#include <string>

#include "FuzzSupport.h"
#include "importers/Plan.h"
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

}  // namespace korvana::fuzzing
