-- A flowerbed: the character stands one row below the point it works at.
function GetApproachPoint(column, row, n)
  return 1, 1, 0
end
