#pragma once
// The pages of a kind directly under a front end's root page, for the page
// tests' fixtures.

#include "frontend/ui/widget.h"

namespace bm::test {

template <typename Page>
int CountPages(const Widget& root) {
    int n = 0;
    for (Widget* c = root.firstChild; c != nullptr; c = c->nextSibling)
        n += dynamic_cast<Page*>(c) != nullptr ? 1 : 0;
    return n;
}

// The last page of the kind (the one on top), or null.
template <typename Page>
Page* LastPage(const Widget& root) {
    for (Widget* c = root.lastChild; c != nullptr; c = c->previousSibling)
        if (auto* page = dynamic_cast<Page*>(c)) return page;
    return nullptr;
}

}  // namespace bm::test
