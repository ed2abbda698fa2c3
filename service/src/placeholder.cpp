// Placeholder while the service library is written.
