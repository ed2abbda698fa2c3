#pragma once
// Environment settings that work around faults of the graphics stack on some machines. They
// must be applied before GTK and WebKit start.
namespace zv {

void applyPlatformWorkarounds();

}  // namespace zv
