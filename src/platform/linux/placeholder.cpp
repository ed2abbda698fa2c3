// Placeholder while the Linux layer is written.
