-- Primes by a sieve over a table of Booleans, a histogram of the gaps
-- between them in a table of numbers, and a bubble sort of a table: tables
-- indexed by expressions.
Composite, Gaps, Data = {}, {}, {}
Primes, LargestPrime, CommonGap, Unsorted, Smallest, Largest = 0, 0, 0, 0, 0, 0

local function Sieve()
  for i = 0, 200000 do
    Composite[i] = false
  end
  local i = 2
  while i * i <= 200000 do
    if not Composite[i] then
      local j = i * i
      while j <= 200000 do
        Composite[j] = true
        j = j + i
      end
    end
    i = i + 1
  end
  for k = 0, 50 do
    Gaps[k] = 0
  end
  Primes = 0
  local previous = 2
  for k = 2, 200000 do
    if not Composite[k] then
      Primes = Primes + 1
      Gaps[(k - previous) // 2] = Gaps[(k - previous) // 2] + 1
      previous = k
    end
  end
  LargestPrime = previous
  CommonGap = 1
  for k = 2, 50 do
    if Gaps[k] > Gaps[CommonGap] then
      CommonGap = k
    end
  end
  CommonGap = CommonGap * 2
end

local function BubbleSort()
  local t = 17
  for i = 0, 1999 do
    t = (t * 75 + 74) % 65537
    Data[i] = t % 10000
  end
  local i = 1999
  local swapped = true
  while i > 0 and swapped do
    swapped = false
    for j = 0, i - 1 do
      if Data[j] > Data[j + 1] then
        t = Data[j]
        Data[j] = Data[j + 1]
        Data[j + 1] = t
        swapped = true
      end
    end
    i = i - 1
  end
  Unsorted = 0
  for k = 1, 1999 do
    if Data[k - 1] > Data[k] then
      Unsorted = Unsorted + 1
    end
  end
  Smallest = Data[0]
  Largest = Data[1999]
end

Sieve()
BubbleSort()
-- The Pascal host prints arrays as "(unknown)".
print("Composite = (unknown)")
print("Gaps = (unknown)")
print("Data = (unknown)")
print("Primes = " .. Primes)
print("LargestPrime = " .. LargestPrime)
print("CommonGap = " .. CommonGap)
print("Unsorted = " .. Unsorted)
print("Smallest = " .. Smallest)
print("Largest = " .. Largest)
