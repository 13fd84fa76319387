#pragma once

// Tab-separated tables of records, with a header line.

#include "item_store.h"
#include "records.h"

#include <QByteArray>
#include <QList>

QByteArray ItemsTable(const ItemStore &items);
QByteArray CategoriesTable(const QList<Category> &categories);
