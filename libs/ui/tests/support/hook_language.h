#pragma once
// The interface language the toolkit's hook follows, set for one scope: a test that reads what
// the interface writes (numbers take the language's decimal sign) sets the language it expects,
// whatever an earlier test's frames left, and puts the one before it back.

#include "ui/i18n.h"

namespace ui_test {

class HookLanguage {
public:
    explicit HookLanguage(bool french) : was_(brivane::ui::i18n::french_flag().load()) {
        brivane::ui::i18n::french_flag() = french;
    }
    ~HookLanguage() { brivane::ui::i18n::french_flag() = was_; }
    HookLanguage(const HookLanguage&) = delete;
    HookLanguage& operator=(const HookLanguage&) = delete;

private:
    bool was_;
};

}  // namespace ui_test
