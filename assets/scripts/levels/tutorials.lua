-- Tutorials every level may use (none yet: each level has its own file).
tutorials = {
}
