-- A dialog script for the window library's tests that fails half-way.
MakeDialog { Window { name = "half", w = 10, h = 10 } }
error("broken on purpose")
