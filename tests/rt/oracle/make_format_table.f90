! Prints the text gfortran produces for a table of formats and values. Its output is committed as
! tests/rt/data/format_table.txt and read by the formatter tests; this program is not built by the
! project. Run:  gfortran -fno-range-check make_format_table.f90 -o t && ./t > ../data/format_table.txt
!
! Row layout:
!   @fmt <format text>
!   @i <integer> | @r <hex bits of a real(8)> | @f <hex bits of a real(4)> | @l T/F | @a <text>
!                       (one line per value, in order)
!   @departure <why>    (optional: gfortran departs from the language rule here)
!   @expect <text>      (with @departure: the text the rule gives, one line per record)
!   the records gfortran wrote
!   @end
program make_format_table
  implicit none
  real(8) :: inf, nan, dtiny, denorm, xs(12)
  real(4) :: sinf
  integer :: k

  inf = huge(1d0) * 2
  nan = transfer(int(z'7FF8000000000000', 8), 1d0)
  dtiny = tiny(1d0)
  denorm = tiny(1d0) * 2d0**(-52)
  sinf = huge(1e0) * 2

  ! Integers: width, minimum digits, I0, overflow, G with integers.
  call ri('(i5)', 42)
  call ri('(i5)', -42)
  call ri('(i5)', 0)
  call ri('(i5.3)', 7)
  call ri('(i5.3)', -7)
  call ri('(i3.0)', 0)
  call ri('(i0)', 0)
  call ri('(i0.0)', 0)
  call ri('(i0.0)', 5)
  call ri('(i0)', -1234567)
  call ri('(i0.5)', 12)
  call ri('(i3)', 1234)
  call ri('(i3)', -100)
  call ri('(i3)', -99)
  call ri('(I6)', 31415)
  call ri('(g10.3)', 12)
  call ri('(g0)', -42)
  call ri('(g0.5)', 42)
  call ri8('(i20)', -huge(1_8) - 1)
  call ri8('(i0)', huge(1_8))

  ! Fixed point: rounding of the exact binary value, ties to even, leading zero, overflow.
  call rr('(f3.1)', 0.95d0)
  call rr('(f4.2)', 0.125d0)
  call rr('(f4.2)', 0.375d0)
  call rr('(f3.2)', 0.125d0)
  call rr('(f4.2)', -0.125d0)
  call rr('(f5.1)', 2.25d0)
  call rr('(f5.1)', 2.35d0)
  call rr('(f6.0)', 2.5d0)
  call rr('(f6.0)', 3.5d0)
  call rr('(f3.0)', 0.3d0)
  call rr('(f6.3)', 9.9999d0)
  call rr('(f7.3)', 9.9999d0)
  call rr('(f5.3)', 9.9999d0)
  call rr('(f5.2)', 123.45d0)
  call rr('(f5.2)', -0.001d0)
  call rr('(f5.2)', 0d0)
  call rr('(f5.2)', -0d0)
  call rr('(f10.4)', -1234.56789d0)
  call rr('(f30.2)', 1d20)
  call rr('(f20.2)', 1d20)
  call rr('(f8.3)', 1d-300)
  call rr('(F8.3)', 3.14159265d0)
  call rr('(f12.10)', 1d0/3d0)
  call rf('(f10.5)', 1.1e0)

  ! Exponent forms: E, E with Ee, D, ES, EN.
  call rr('(e12.4)', 1.5d0)
  call rr('(e12.4)', -1.5d0)
  call rr('(e12.4)', 0d0)
  call rr('(e12.4)', -0d0)
  call rr('(e12.4)', 0.99995d0)
  call rr('(e12.4)', 1d20)
  call rr('(e12.4)', 1d-300)
  call rr('(e12.4)', huge(1d0))
  call rr('(e12.4)', dtiny)
  call rr('(e12.4)', denorm)
  call rr('(e10.3)', huge(1d0))
  call rr('(e9.4)', 0.1234d0)
  call rr('(e9.4)', -0.1234d0)
  call rr('(e8.3)', -1.5d0)
  call rr('(e12.4e3)', 1d-300)
  call rr('(e12.4e3)', 1.5d0)
  call rr('(e12.4e1)', 1d10)
  call rr('(e12.4e1)', 1d8)
  call rr('(E12.4)', 6.02214d23)
  call rr('(d12.4)', 1.5d0)
  call rr('(d12.4)', 1d100)
  call rr('(d15.6)', -1d-5)
  call rr('(es12.4)', 0.999995d0)
  call rr('(es12.4)', 9.99995d0)
  call rr('(es12.4)', 0d0)
  call rr('(es12.4)', -0d0)
  call rr('(es12.4)', 1d20)
  call rr('(es12.4)', 1d-300)
  call rr('(es10.3)', 1.5d300)
  call rr('(es8.3)', -1.5d100)
  call rr('(es14.5e3)', 1d200)
  call rr('(es14.5e3)', -2.5d-7)
  call rr('(ES12.4E1)', 1d10)
  call rr('(en12.3)', 999.95d0)
  call rr('(en12.3)', 999.9996d0)
  call rr('(en12.3)', 0d0)
  call rr('(en12.3)', -1234.5d0)
  call rr('(en12.3)', 1d-5)
  call rr('(en12.3)', 1d20)
  call rr('(en12.3)', 1d-300)
  call rr('(en8.3)', 1234567d0)
  call rf('(e15.7)', 0.1e0)
  call rf('(es15.7)', huge(1e0))

  ! General editing: F layout inside the range, E layout outside, decided on the rounded value.
  call rr('(g12.5)', 0d0)
  call rr('(g12.5)', 1.5d0)
  call rr('(g12.5)', -1.5d0)
  call rr('(g12.5)', 1d5)
  call rr('(g12.5)', 99999.4d0)
  call rr('(g12.5)', 99999.5d0)
  call rr('(g12.5)', 0.0999995d0)
  call rr('(g12.5)', 0.1d0)
  call rr('(g12.5)', 0.09d0)
  call rr('(g12.5)', 9.99995d0)
  call rr('(g12.5)', 123456d0)
  call rr('(g12.5)', 1d20)
  call rr('(g12.5)', 1d-300)
  call rr('(g12.5)', huge(1d0))
  call rr('(g12.5e3)', 123456d0)
  call rr('(g12.5e3)', 1.5d0)
  call rr('(g5.3)', 1.5d0)
  call rr('(g8.3)', 1.5d10)
  call rr('(g14.6)', -273.15d0)
  call rr('(G14.6)', 6.02214d23)
  call gd('(g12.5)', 0.999995d0, 'the value rounded to 5 digits is 0.99999 (below the tie)', &
          ' 0.99999    ')
  call rr('(g12.5)', 0.99999949d0)
  call rr('(g12.5)', 0.9999951d0)
  call rr('(g10.3)', 9.9949d0)
  call rr('(g10.3)', 9.9951d0)
  call rr('(1pg12.5)', 0d0)
  call rr('(1pg12.5)', 1.5d0)
  call rr('(1pg12.5)', 1d5)
  call rr('(1pg12.5)', 123456d0)
  call rr('(1pg12.5)', 0.01d0)
  call rr('(1pg12.5)', -1d-300)

  ! Scale factor: 1P with E, ES unaffected, negative scale, persistence over later F.
  call rr('(1pe12.4)', 1.5d0)
  call rr('(1pe12.4)', 0d0)
  call rr('(1pe12.4)', -123.456d0)
  call rr('(1PE20.10E3)', 6.02214076d23)
  call rr('(2pe12.4)', 1.5d0)
  call rr('(-1pe12.4)', 1.5d0)
  call rr('(1pd12.4)', 1.5d0)
  call rr('(1pes12.4)', 1.5d0)
  call rr('(1pf8.2)', 2.5d0)
  call rr('(-1pf8.2)', 2.5d0)
  call rr('(-2pf8.1)', 2.5d0)
  call rr('(2pf8.1)', 2.5d0)

  ! Not a number and infinities.
  call rr('(f8.2)', inf)
  call rr('(f8.2)', -inf)
  call rr('(f9.2)', -inf)
  call rr('(f8.2)', nan)
  call rr('(f3.0)', inf)
  call rr('(f2.1)', inf)
  call rr('(e12.4)', -inf)
  call rr('(es12.4)', nan)
  call rr('(g12.5)', inf)
  call rf('(f10.2)', sinf)
  call rr('(f0.2)', inf)
  call rr('(f0.2)', -inf)
  call rr('(g0)', inf)
  call rr('(g0)', -inf)
  call rr('(g0.5)', -inf)

  ! G0 for every kind.
  call rr('(g0)', 1.5d0)
  call rr('(g0)', -1.5d0)
  call rr('(g0)', 0d0)
  call rr('(g0)', 1d20)
  call rr('(g0)', 1d-300)
  call rr('(g0)', 0.1d0)
  call rr('(g0.3)', 1.5d0)
  call rr('(g0.3)', 1234567d0)
  call rr('(g0.3)', 1d-10)
  call rr('(g0.5)', 99999.5d0)
  call rf('(g0)', 1.5e0)
  call rf('(g0)', 0.1e0)
  call rf('(g0)', 1e20)
  call rl('(g0)', .true.)
  call rl('(g0)', .false.)
  call ra('(g0)', 'abc')
  call ra('(g10.3)', 'abc')
  call rl('(g10.3)', .true.)

  ! Logicals and texts.
  call rl('(l3)', .true.)
  call rl('(l1)', .false.)
  call rl('(L5)', .false.)
  call ra('(a)', 'Head')
  call ra('(a)', '')
  call ra('(a8)', 'abc')
  call ra('(a3)', 'abcdef')
  call ra('(A3)', 'abc')

  ! Positioning: X, T, TL, TR, and pending blanks at the end of a record.
  write(*,'(a)') '@fmt (a,5x)'
  write(*,'(a)') '@a a'
  write(*,'(a,5x)') 'a'
  call fin()
  call two_a('(a,5x,a)', 'a', 'b')
  call two_a('(5x,a)', 'a', '')
  call two_a('(a,t3,a)', 'abcdef', 'X')
  call two_a('(a,tl2,a)', 'abcdef', 'X')
  call two_a('(a,tl20,a)', 'abcdef', 'X')
  call two_a('(t5,a,t2,a)', 'abc', 'X')
  call two_a('(a,tr3,a)', 'ab', 'X')
  call two_a('(a,t10,a)', 'ab', 'cd')
  call two_a('(a,t10)', 'ab', '')
  call two_a('(A,TR2,A)', 'ab', 'cd')
  call two_a('(a,/,a)', 'first', 'second')
  call two_a('(a/a)', 'first', 'second')
  call two_a('(2(a,1x),/,a)', 'p', 'q')
  call two_a('(''it''''s '',a)', 'x', '')
  call two_a('("say ""hi"" ",a)', 'x', '')
  call two_a('( a , 2 x , a )', 'u', 'v')

  ! Formats without values, and the end of the format at a descriptor without a value.
  write(*,'(a)') '@fmt (''x'',i3,''y'')'
  write(*,'(''x'',i3,''y'')')
  call fin()
  write(*,'(a)') '@fmt (//)'
  write(*,'(//)')
  call fin()
  write(*,'(a)') '@fmt (i3,/)'
  write(*,'(a)') '@i 5'
  write(*,'(i3,/)') 5
  call fin()
  write(*,'(a)') '@fmt (a,i3,a)'
  write(*,'(a)') '@a v='
  write(*,'(a)') '@i 5'
  write(*,'(a,i3,a)') 'v=', 5
  call fin()
  write(*,'(a)') '@fmt (3(i2,''x''))'
  write(*,'(a)') '@i 1'
  write(*,'(3(i2,''x''))') 1
  call fin()

  ! Repeat counts, nested groups and reversion.
  write(*,'(a)') '@fmt (3i4)'
  do k = 1, 7
    write(*,'(a,i0)') '@i ', k
  end do
  write(*,'(3i4)') (k, k=1,7)
  call fin()
  write(*,'(a)') '@fmt (i4,2(i3,i2))'
  do k = 1, 11
    write(*,'(a,i0)') '@i ', k
  end do
  write(*,'(i4,2(i3,i2))') (k, k=1,11)
  call fin()
  write(*,'(a)') '@fmt (2(1x,3(i2)))'
  do k = 1, 6
    write(*,'(a,i0)') '@i ', k
  end do
  write(*,'(2(1x,3(i2)))') (k, k=1,6)
  call fin()
  write(*,'(a)') '@fmt (''head'',2(i2,''|''))'
  do k = 1, 5
    write(*,'(a,i0)') '@i ', k
  end do
  write(*,'(''head'',2(i2,''|''))') (k, k=1,5)
  call fin()
  write(*,'(a)') '@fmt (1p3e12.4)'
  do k = 1, 3
    write(*,'(a,z16.16)') '@r ', transfer(dble(k), 1_8)
  end do
  write(*,'(1p3e12.4)') (dble(k), k=1,3)
  call fin()
  write(*,'(a)') '@fmt (1pe12.4,f8.2,g12.4)'
  write(*,'(a,z16.16)') '@r ', transfer(1.5d0, 1_8)
  write(*,'(a,z16.16)') '@r ', transfer(2.5d0, 1_8)
  write(*,'(a,z16.16)') '@r ', transfer(3.5d0, 1_8)
  write(*,'(1pe12.4,f8.2,g12.4)') 1.5d0, 2.5d0, 3.5d0
  call fin()
  write(*,'(a)') '@fmt (1p,e10.2,2(f6.1))'
  do k = 1, 5
    write(*,'(a,z16.16)') '@r ', transfer(dble(k) * 1.25d0, 1_8)
  end do
  write(*,'(1p,e10.2,2(f6.1))') (dble(k) * 1.25d0, k=1,5)
  call fin()

  ! Formats the simulator uses a lot.
  write(*,'(a)') '@fmt (a,t30,1pe20.10e3)'
  write(*,'(a)') '@a Total fluid mass'
  write(*,'(a,z16.16)') '@r ', transfer(-1.2345678901234d-5, 1_8)
  write(*,'(a,t30,1pe20.10e3)') 'Total fluid mass', -1.2345678901234d-5
  call fin()
  write(*,'(a)') '@fmt (1x,a,i5,2x,es12.4)'
  write(*,'(a)') '@a node'
  write(*,'(a)') '@i 42'
  write(*,'(a,z16.16)') '@r ', transfer(-3.14159d0, 1_8)
  write(*,'(1x,a,i5,2x,es12.4)') 'node', 42, -3.14159d0
  call fin()
  xs = [(1.1d0**k * (-1d0)**k * 10d0**(k - 6), k = 1, 12)]
  xs(4) = 0d0
  write(*,'(a)') '@fmt (10(1x,g14.6))'
  do k = 1, 12
    write(*,'(a,z16.16)') '@r ', transfer(xs(k), 1_8)
  end do
  write(*,'(10(1x,g14.6))') xs
  call fin()
  write(*,'(a)') '@fmt (a,i8,a,1pe12.5,a)'
  write(*,'(a)') '@a Step '
  write(*,'(a)') '@i 125'
  write(*,'(a)') '@a  dt='
  write(*,'(a,z16.16)') '@r ', transfer(0.5d0, 1_8)
  write(*,'(a)') '@a  s'
  write(*,'(a,i8,a,1pe12.5,a)') 'Step ', 125, ' dt=', 0.5d0, ' s'
  call fin()

contains

  subroutine fin()
    write(*,'(a)') '@end'
  end subroutine

  subroutine ri(f, n)
    character(len=*), intent(in) :: f
    integer, intent(in) :: n
    write(*,'(a)') '@fmt '//f
    write(*,'(a,i0)') '@i ', n
    write(*, f) n
    call fin()
  end subroutine

  subroutine ri8(f, n)
    character(len=*), intent(in) :: f
    integer(8), intent(in) :: n
    write(*,'(a)') '@fmt '//f
    write(*,'(a,i0)') '@i ', n
    write(*, f) n
    call fin()
  end subroutine

  subroutine rr(f, x)
    character(len=*), intent(in) :: f
    real(8), intent(in) :: x
    write(*,'(a)') '@fmt '//f
    write(*,'(a,z16.16)') '@r ', transfer(x, 1_8)
    write(*, f) x
    call fin()
  end subroutine

  ! A row where gfortran departs from the rule of the language; expected is the rule's text.
  subroutine gd(f, x, why, expected)
    character(len=*), intent(in) :: f, why, expected
    real(8), intent(in) :: x
    write(*,'(a)') '@fmt '//f
    write(*,'(a,z16.16)') '@r ', transfer(x, 1_8)
    write(*,'(a)') '@departure '//why
    write(*,'(a)') '@expect '//expected
    write(*, f) x
    call fin()
  end subroutine

  subroutine rf(f, x)
    character(len=*), intent(in) :: f
    real(4), intent(in) :: x
    write(*,'(a)') '@fmt '//f
    write(*,'(a,z8.8)') '@f ', transfer(x, 1_4)
    write(*, f) x
    call fin()
  end subroutine

  subroutine rl(f, l)
    character(len=*), intent(in) :: f
    logical, intent(in) :: l
    write(*,'(a)') '@fmt '//f
    write(*,'(a,l1)') '@l ', l
    write(*, f) l
    call fin()
  end subroutine

  subroutine ra(f, s)
    character(len=*), intent(in) :: f, s
    write(*,'(a)') '@fmt '//f
    write(*,'(a)') '@a '//s
    write(*, f) s
    call fin()
  end subroutine

  ! Two texts; an empty second text is left out of the values.
  subroutine two_a(f, s1, s2)
    character(len=*), intent(in) :: f, s1, s2
    write(*,'(a)') '@fmt '//f
    write(*,'(a)') '@a '//s1
    if (len(s2) > 0) then
      write(*,'(a)') '@a '//s2
      write(*, f) s1, s2
    else
      write(*, f) s1
    end if
    call fin()
  end subroutine

end program make_format_table
