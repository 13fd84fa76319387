#pragma once

// The favourites taken out of the store whole and put back: for export and
// import, and for the price refresh. Every statement takes its values as
// bound parameters.

#include "client/records.h"

#include <QList>
#include <QString>

namespace mirelo {

class FavouritesStore;

// Every stored favourite in the table's order. Throws Exception with the
// database's message.
QList<Item> storedFavourites(const FavouritesStore &store);

// Adds the items whose id is not stored yet, in their order (the first of
// several with one id), in one transaction: all of them or, on a failure,
// none. Returns how many were added. Throws Exception with the database's
// message.
int addMissingFavourites(const FavouritesStore &store, const QList<Item> &items);

} // namespace mirelo
