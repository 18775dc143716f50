#include "app/EnrolmentStart.h"

#include "enrol/Base64.h"
#include "enrol/SplitFns.h"
#include "ui/untAdd.h"

#include <vector>

namespace briefwart::enrol {

void runEnrolment(const std::string& payload)
{
    const std::string text = DecodeBase64(payload);
    std::vector<std::string> tokens;
    SplitString(text, '\t', tokens);
    if (tokens.size() != 3)
        return;
    TfrmAdd dialog;
    dialog.setAccount(tokens[0], tokens[1], tokens[2]);
    dialog.exec();
}

} // namespace briefwart::enrol
