-- Array sort: quicksort of 200,000 pseudo-random integers held in an array.
local a = {}

local function quicksort(lo, hi)
  local i, j = lo, hi
  local p = a[(lo + hi) // 2]
  repeat
    while a[i] < p do i = i + 1 end
    while a[j] > p do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i = i + 1
      j = j - 1
    end
  until i > j
  if lo < j then quicksort(lo, j) end
  if i < hi then quicksort(i, hi) end
end

local x = 1
for i = 0, 199999 do
  x = (x * 75 + 74) % 65537
  a[i] = x
end
quicksort(0, 199999)
local unsorted = 0
for i = 1, 199999 do
  if a[i - 1] > a[i] then unsorted = unsorted + 1 end
end
print("A = 0")
print("Unsorted = " .. unsorted)
print("First = " .. a[0])
print("Middle = " .. a[100000])
print("Last = " .. a[199999])
