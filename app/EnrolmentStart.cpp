#include "app/EnrolmentStart.h"

#include "enrol/Base64.h"
#include "enrol/SplitFns.h"
#include "ui/OneTaskbarEntry.h"
#include "ui/untAdd.h"

#include <memory>
#include <vector>

namespace briefwart::app {

void runEnrolment(const std::string& payload)
{
    const std::string text = enrol::DecodeBase64(payload);
    std::vector<std::string> tokens;
    enrol::SplitString(text, '\t', tokens);
    if (tokens.size() != 3)
        return;
    // The process's taskbar entry carries the application title; the dialog keeps its own caption. Where
    // the owner would be listed as a window of its own, the dialog stands alone.
    std::unique_ptr<ui::TaskbarOwner> owner;
    if (ui::TaskbarOwner::wanted()) {
        owner = std::make_unique<ui::TaskbarOwner>();
        owner->show();
    }
    ui::TfrmAdd dialog(owner.get());
    dialog.setAccount(tokens[0], tokens[1], tokens[2]);
    dialog.exec();
}

} // namespace briefwart::app
