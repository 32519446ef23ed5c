local t = {&10 &5 1, 2; x = L"\x263A"}
for i = 1, 3 do continue end
while 1 do break 1 end
return 0x1F & 3 << 2 | 1 >> 1 ^ 2
