-- A Mandelbrot set on a 400 x 300 grid: real division and a while loop
-- whose condition joins two tests with and.
local function Run()
  local inside, iterations = 0, 0
  for y = 0, 299 do
    for x = 0, 399 do
      local cr = x * 3 / 400 - 2.2
      local ci = y * 2.4 / 300 - 1.2
      local zr, zi, n = 0, 0, 0
      while n < 100 and zr * zr + zi * zi <= 4 do
        local t = zr * zr - zi * zi + cr
        zi = 2 * zr * zi + ci
        zr = t
        n = n + 1
      end
      if n == 100 then
        inside = inside + 1
      end
      iterations = iterations + n
    end
  end
  return inside, iterations
end

local inside, iterations = Run()
print("Inside = " .. inside)
print("Iterations = " .. iterations)
