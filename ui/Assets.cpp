#include "ui/Assets.h"

namespace briefwart::ui {

QIcon applicationIcon()
{
    return {};
}

} // namespace briefwart::ui
