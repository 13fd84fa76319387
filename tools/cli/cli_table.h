#pragma once

// Tab-separated tables of records, with a header line.

#include "client/item_store.h"
#include "client/records.h"

#include <QByteArray>
#include <QList>

namespace mirelo {

QByteArray itemsTable(const ItemStore &items);
QByteArray categoriesTable(const QList<Category> &categories);

} // namespace mirelo
