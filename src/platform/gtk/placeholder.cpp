// Placeholder while the GTK layer is written.
