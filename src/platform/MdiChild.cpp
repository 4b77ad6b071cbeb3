#include "platform/MdiChild.h"

#include <QMdiArea>

namespace platform {

QSize MdiChild::sizeHint() const
{
    QSize size = PreferredSize();
    if (const QMdiArea* area = mdiArea()) size = size.boundedTo(area->viewport()->size());
    return size;
}

} // namespace platform
