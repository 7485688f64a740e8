-- Sieve of Eratosthenes over a list of 1000000 flags, five rounds: the number of primes below 1000000.
local n = 1000000
local flags = {}
local count = 0
for _ = 1, 5 do
  for k = 1, n do flags[k] = false end
  count = 0
  local i = 2
  while i < n do
    if not flags[i] then
      count = count + 1
      local j = i * i
      while j < n do
        flags[j] = true
        j = j + i
      end
    end
    i = i + 1
  end
end
print(count)
