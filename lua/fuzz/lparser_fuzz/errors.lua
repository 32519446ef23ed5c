print L"x"
break 2
