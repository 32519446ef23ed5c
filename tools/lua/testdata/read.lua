-- Reads the formats of io.read from read_input.txt on stdin.
local line = io.read()
local num, rest = io.read("*n", "*l")
local bytes, none = io.read(16), io.read(0)
local tail, last, after = io.read("*l", "*l", "*l")
local atend, all, gone = io.read(0), io.read("*a"), io.read("*l")
io.write(line, "|", num + 1, "|", rest, "|", bytes, "|", none, "|", tail, "|", last, "|",
         tostring(after), "|", tostring(atend), "|", all, "|", tostring(gone), "\n")
