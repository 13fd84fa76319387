#pragma once

// Tab-separated tables of records, with a header line.

#include "item_store.h"
#include "records.h"

#include <QByteArray>
#include <QList>

QByteArray itemsTable(const ItemStore &items);
QByteArray categoriesTable(const QList<Category> &categories);
