#pragma once

// Built-in addresses of the outside links. Plain packaged settings of the same
// names (HelpUrl, Game3366Url, Game4399Url, Game7k7kUrl) replace them when
// present and not empty.

namespace mirelo {

namespace DefaultSettings {

inline constexpr char HelpUrl[] = "https://mirelo.example/help";
inline constexpr char Game3366Url[] = "http://www.3366.com/";
inline constexpr char Game4399Url[] = "http://www.4399.com/";
inline constexpr char Game7k7kUrl[] = "http://www.7k7k.com/";

} // namespace DefaultSettings

} // namespace mirelo
