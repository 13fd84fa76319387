#pragma once

// The favourites table as mirelo-pack makes it. A file is used only when its
// table and indexes are these, word for word: a CHECK constraint, a default
// or an index over an expression would run code of the file's choosing on
// every insert.

namespace mirelo {

inline constexpr char FavouritesTableSql[] =
    "CREATE TABLE info (fid TEXT, fTitle TEXT, fnick TEXT, fClick TEXT, fShopClick TEXT, fPrice TEXT, "
    "fYongjin TEXT, fPicUrl TEXT, fFanxian TEXT, fXiaoCount INTEGER, fCredit INTEGER, fAddress TEXT, "
    "fVolume INTEGER)";

// Favourites are looked up and deleted by fid. A file without the index is
// used too (it is slower, nothing more).
inline constexpr char FavouritesIndexName[] = "info_fid";
inline constexpr char FavouritesIndexSql[] = "CREATE INDEX info_fid ON info (fid)";

} // namespace mirelo
