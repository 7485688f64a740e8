-- Text building by concatenation and cutting: a text of 50000 letters built one character at a time,
-- then cut into 50000 pieces of eight; sums each piece's first code and the length of its first three.
local s = ""
for i = 0, 49999 do
  s = s .. string.char(65 + i % 26)
end
local total = 0
for i = 0, 49999 do
  local piece = s:sub(i + 1, i + 8)
  total = total + piece:byte(1) + #piece:sub(1, 3)
end
print(total)
