#pragma once

// The affiliate detail method of the gateway (taobao.taobaoke.items.detail.get)
// and the price shift that every answered price goes through.

#include "methods.h"

namespace mirelo {

inline constexpr int MaxDetailIds = 10;

// cents lowered by percent, to the nearest cent.
qint64 shiftedPriceCents(qint64 cents, int percent);

// num_iids: up to MaxDetailIds ids separated by ","; an error answer for
// more, none, or one that is not a number. Ids the catalogue does not hold
// are left out of the answer.
QByteArray itemDetailsAnswer(const QueryParams &params, const RouterContext &context);

} // namespace mirelo
