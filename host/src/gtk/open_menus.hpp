#pragma once
// Menus opened from a menubar. GTK 4.8 leaves a window deaf to every key and click for the rest
// of its life when the menubar's model changes while one of its menus is open (the open menu is
// destroyed without letting go of the input it holds), so a change first closes them.
namespace host::gtk {

// Closes every open menu of every window's menubar (main thread).
void close_open_menus();

}  // namespace host::gtk
