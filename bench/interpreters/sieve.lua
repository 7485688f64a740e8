-- Sieve of Eratosthenes over a list of 1000000 flags: the number of primes below 1000000.
local n = 1000000
local flags = {}
for k = 1, n do flags[k] = false end
local count = 0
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
print(count)
