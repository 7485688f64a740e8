-- Nested numeric loops: the sum of (i * j) mod 7 for i in 0 .. 9999 and j in 0 .. 4999.
local total = 0
for i = 0, 9999 do
  for j = 0, 4999 do
    total = total + (i * j) % 7
  end
end
print(total)
