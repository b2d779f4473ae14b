! Prints what gfortran writes and reads in list-directed form for a table of values and input
! texts. Its output is committed as tests/rt/data/listdirected_table.txt and read by the
! list-directed tests; this program is not built by the project. Run:
!   gfortran -fno-range-check make_listdirected_table.f90 -o t && ./t > ../data/listdirected_table.txt
!
! Write rows:  @write, the values (@i, @r <hex of real(8)>, @f <hex of real(4)>, @l, @a), the
!              record gfortran wrote, @end.
! Read rows:   @read, one @in line per input record, @kinds (i4 i8 r4 r8 l a per item), the
!              status gfortran returned (@stat) and every item afterwards (@v, reals as hex bits,
!              texts without trailing blanks), @end. Before the read an integer item holds -7, a
!              real -7.0, logical item k holds (k even), a text "zz".
!              "@departure <why>" marks a row where this system keeps the language rule instead;
!              "@want-stat" and "@want-v" lines then give what it reads.
program make_listdirected_table
  implicit none
  integer :: k
  real(8) :: xs(8)

  ! ---- writing ----
  write(*,'(a)') '@write'
  call wi(1); call wi(-42); call wi(2147483647)
  write(*,*) 1, -42, 2147483647
  call fin()

  write(*,'(a)') '@write'
  xs = [1.5d0, -1.5d0, 0d0, -0d0, 0.1d0, 1d16, 1d17, 0.01d0]
  do k = 1, 8
    call wr(xs(k))
  end do
  write(*,*) xs
  call fin()

  write(*,'(a)') '@write'
  xs = [0.09999999999999999d0, 1d20, 1d-300, huge(1d0), tiny(1d0), tiny(1d0) * 2d0**(-52), &
        -123456.789d0, 99999999999999999d0]
  do k = 1, 8
    call wr(xs(k))
  end do
  write(*,*) xs
  call fin()

  write(*,'(a)') '@write'
  call wf(1.5e0); call wf(0.1e0); call wf(1e9); call wf(1e8); call wf(-0.01e0)
  call wf(huge(1e0)); call wf(0e0)
  write(*,*) 1.5e0, 0.1e0, 1e9, 1e8, -0.01e0, huge(1e0), 0e0
  call fin()

  write(*,'(a)') '@write'
  call wl(.true.); call wl(.false.)
  write(*,*) .true., .false.
  call fin()

  write(*,'(a)') '@write'
  call wa('ab'); call wa('cd'); call wi(3); call wa('ef'); call wl(.true.); call wa('gh')
  call wr(2.5d0); call wa(' x ')
  write(*,*) 'ab', 'cd', 3, 'ef', .true., 'gh', 2.5d0, ' x '
  call fin()

  write(*,'(a)') '@write'
  call wa('Enter prefix')
  write(*,*) 'Enter prefix'
  call fin()

  write(*,'(a)') '@write'
  call wl(.false.); call wi(7); call wf(2.5e0); call wr(-2.5d0)
  write(*,*) .false., 7, 2.5e0, -2.5d0
  call fin()

  ! ---- reading ----
  call ri('1 2 3')
  call ri('1,2,3')
  call ri('1 , 2 , 3')
  call ri('1,,3')
  call ri(',2,3')
  call ri(' , , 3')
  call ri('1  ,  , 3')
  call ri('1,2,,')
  call ri('1,2,')
  call ri('1,2,3,')
  call ri('1,2')
  call ri('1 2/')
  call ri('/')
  call ri('1/2 3')
  call ri('1 2 3 /')
  call ri('2*5 7')
  call ri('2* 7')
  call ri('5*1')
  call ri('3*')
  call ri('0*5 1 2')
  call ri('1 2 3 4 5')
  call ri('1'//achar(9)//'2'//achar(9)//'3')
  call ri('2147483647 -2147483648 +5')
  call ri('3000000000 2 3')
  call ri('1.5 2 3')
  call ri('1e3 2 3')
  call ri('abc')
  call ri('-')
  call ri('T 2 3')
  call ri('1|2|3')
  call ri('1 2|3 4')
  call ri('1,|,3')
  call ri('|  |7 8 9')
  call ri('1|2/|3')
  call ri('1 2')
  call rdep_i('1;2;3', 'a semicolon separates values only in decimal-comma mode', 59, &
              '-7', '-7', '-7')
  call ri8('3000000000 -9223372036854775808 9223372036854775807')
  call ri8('9223372036854775808 1 1')

  call rr('1.5 2d2 -.5e-1')
  call rr('1.5+3 1.5-3 2q2')
  call rr('5. .5 -0')
  call rr('1.5D0,2.5E+03,3')
  call rr('1e400 1e-400 inf')
  call rr('nan -Infinity 1.e')
  call rr('1.5.3 2 3')
  call rr('+ 2 3')
  call rr('e5 2 3')
  call rr('1 2 3e')
  call rr('1,2,3,4/')
  call rr('0x1p3 2 3')
  call rr('2*0.1 0.3')
  call rr('0.1000000000000000055511151231257827 1.7976931348623157e308 4.9e-324')
  call rr('1 T 3')
  call rr4('0.1 3.4028235e38 1e-45')
  call rr4('1.00000006 16777217 -0.0')

  call rl('T .false. .TRUE.')
  call rl('true Fxyz .t')
  call rl('t, ,f')
  call rl('.T. F. f')
  call rl('x T T')
  call rl('1 T T')
  call rl('2*T F')

  call ra('abc def ghi')
  call ra('''it''''s'' "a""b" x/y')
  call ra('''a b'',"c,d" ''''')
  call ra('ab,cd/ef')
  call ra('2*xy z')
  call ra('a''b c d')
  call ra('''x''y z w')
  call ra('"x"y,z w')
  call ra('1.5 T 3*x')
  call ra('''one''|two three')
  call rdep_a('''unterminated', 'an unterminated text assigns nothing', -1, 'zz', 'zz', 'zz')

  call rmix('3 2.5 T name')
  call rmix('3,,F,''x y''')
  call rdep_mix('2*7 T x', 'a repeated value is read for each item by the item''s own kind', 0, &
                '7', '401C000000000000', 'T', 'x')
  call rmix('4 1.5|F|last one')
  call rmix('4 1.5 / F')
  call rmix('4 x T a')

contains

  subroutine fin()
    write(*,'(a)') '@end'
  end subroutine

  subroutine wi(n)
    integer, intent(in) :: n
    write(*,'(a,i0)') '@i ', n
  end subroutine
  subroutine wr(x)
    real(8), intent(in) :: x
    write(*,'(a,z16.16)') '@r ', transfer(x, 1_8)
  end subroutine
  subroutine wf(x)
    real(4), intent(in) :: x
    write(*,'(a,z8.8)') '@f ', transfer(x, 1_4)
  end subroutine
  subroutine wl(l)
    logical, intent(in) :: l
    write(*,'(a,l1)') '@l ', l
  end subroutine
  subroutine wa(s)
    character(len=*), intent(in) :: s
    write(*,'(a)') '@a '//s
  end subroutine

  ! Splits the input at '|' into records and writes the @read and @in lines.
  subroutine records(s, recs, n)
    character(len=*), intent(in) :: s
    character(len=80), intent(out) :: recs(10)
    integer, intent(out) :: n
    integer :: i, j
    n = 1
    j = 1
    recs = ' '
    do i = 1, len(s) + 1
      if (i > len(s)) exit
      if (s(i:i) == '|') then
        recs(n) = s(j:i-1)
        n = n + 1
        j = i + 1
      end if
    end do
    recs(n) = s(j:)
    write(*,'(a)') '@read'
    do i = 1, n
      write(*,'(a)') '@in '//trim(recs(i))
    end do
  end subroutine

  subroutine ri(s)
    character(len=*), intent(in) :: s
    character(len=80) :: recs(10)
    integer :: n, a(3), ios, i
    call records(s, recs, n)
    write(*,'(a)') '@kinds i4 i4 i4'
    a = -7
    read(recs(1:n), *, iostat=ios) a
    write(*,'(a,i0)') '@stat ', ios
    do i = 1, 3
      write(*,'(a,i0)') '@v ', a(i)
    end do
    call fin()
  end subroutine

  subroutine rdep_i(s, why, stat, v1, v2, v3)
    character(len=*), intent(in) :: s, why, v1, v2, v3
    integer, intent(in) :: stat
    character(len=80) :: recs(10)
    integer :: n, a(3), ios, i
    call records(s, recs, n)
    write(*,'(a)') '@kinds i4 i4 i4'
    write(*,'(a)') '@departure '//why
    write(*,'(a,i0)') '@want-stat ', stat
    write(*,'(a)') '@want-v '//v1, '@want-v '//v2, '@want-v '//v3
    a = -7
    read(recs(1:n), *, iostat=ios) a
    write(*,'(a,i0)') '@stat ', ios
    do i = 1, 3
      write(*,'(a,i0)') '@v ', a(i)
    end do
    call fin()
  end subroutine

  subroutine ri8(s)
    character(len=*), intent(in) :: s
    character(len=80) :: recs(10)
    integer :: n, ios, i
    integer(8) :: a(3)
    call records(s, recs, n)
    write(*,'(a)') '@kinds i8 i8 i8'
    a = -7
    read(recs(1:n), *, iostat=ios) a
    write(*,'(a,i0)') '@stat ', ios
    do i = 1, 3
      write(*,'(a,i0)') '@v ', a(i)
    end do
    call fin()
  end subroutine

  subroutine rr(s)
    character(len=*), intent(in) :: s
    character(len=80) :: recs(10)
    integer :: n, ios, i
    real(8) :: a(3)
    call records(s, recs, n)
    write(*,'(a)') '@kinds r8 r8 r8'
    a = -7
    read(recs(1:n), *, iostat=ios) a
    write(*,'(a,i0)') '@stat ', ios
    do i = 1, 3
      write(*,'(a,z16.16)') '@v ', transfer(a(i), 1_8)
    end do
    call fin()
  end subroutine

  subroutine rr4(s)
    character(len=*), intent(in) :: s
    character(len=80) :: recs(10)
    integer :: n, ios, i
    real(4) :: a(3)
    call records(s, recs, n)
    write(*,'(a)') '@kinds r4 r4 r4'
    a = -7
    read(recs(1:n), *, iostat=ios) a
    write(*,'(a,i0)') '@stat ', ios
    do i = 1, 3
      write(*,'(a,z8.8)') '@v ', transfer(a(i), 1_4)
    end do
    call fin()
  end subroutine

  subroutine rl(s)
    character(len=*), intent(in) :: s
    character(len=80) :: recs(10)
    integer :: n, ios, i
    logical :: a(3)
    call records(s, recs, n)
    write(*,'(a)') '@kinds l l l'
    a = [.false., .true., .false.]
    read(recs(1:n), *, iostat=ios) a
    write(*,'(a,i0)') '@stat ', ios
    do i = 1, 3
      write(*,'(a,l1)') '@v ', a(i)
    end do
    call fin()
  end subroutine

  subroutine ra(s)
    character(len=*), intent(in) :: s
    character(len=80) :: recs(10)
    integer :: n, ios, i
    character(len=20) :: a(3)
    call records(s, recs, n)
    write(*,'(a)') '@kinds a a a'
    a = 'zz'
    read(recs(1:n), *, iostat=ios) a
    write(*,'(a,i0)') '@stat ', ios
    do i = 1, 3
      write(*,'(a)') '@v '//trim(a(i))
    end do
    call fin()
  end subroutine

  subroutine rdep_a(s, why, stat, v1, v2, v3)
    character(len=*), intent(in) :: s, why, v1, v2, v3
    integer, intent(in) :: stat
    character(len=80) :: recs(10)
    integer :: n, ios, i
    character(len=20) :: a(3)
    call records(s, recs, n)
    write(*,'(a)') '@kinds a a a'
    write(*,'(a)') '@departure '//why
    write(*,'(a,i0)') '@want-stat ', stat
    write(*,'(a)') '@want-v '//v1, '@want-v '//v2, '@want-v '//v3
    a = 'zz'
    read(recs(1:n), *, iostat=ios) a
    write(*,'(a,i0)') '@stat ', ios
    do i = 1, 3
      write(*,'(a)') '@v '//trim(a(i))
    end do
    call fin()
  end subroutine

  subroutine rmix(s)
    character(len=*), intent(in) :: s
    character(len=80) :: recs(10)
    integer :: n, ios, i1
    real(8) :: r1
    logical :: l1
    character(len=20) :: a1
    call records(s, recs, n)
    write(*,'(a)') '@kinds i4 r8 l a'
    i1 = -7
    r1 = -7
    l1 = .true.
    a1 = 'zz'
    read(recs(1:n), *, iostat=ios) i1, r1, l1, a1
    write(*,'(a,i0)') '@stat ', ios
    write(*,'(a,i0)') '@v ', i1
    write(*,'(a,z16.16)') '@v ', transfer(r1, 1_8)
    write(*,'(a,l1)') '@v ', l1
    write(*,'(a)') '@v '//trim(a1)
    call fin()
  end subroutine

  subroutine rdep_mix(s, why, stat, v1, v2, v3, v4)
    character(len=*), intent(in) :: s, why, v1, v2, v3, v4
    integer, intent(in) :: stat
    character(len=80) :: recs(10)
    integer :: n, ios, i1
    real(8) :: r1
    logical :: l1
    character(len=20) :: a1
    call records(s, recs, n)
    write(*,'(a)') '@kinds i4 r8 l a'
    write(*,'(a)') '@departure '//why
    write(*,'(a,i0)') '@want-stat ', stat
    write(*,'(a)') '@want-v '//v1, '@want-v '//v2, '@want-v '//v3, '@want-v '//v4
    i1 = -7
    r1 = -7
    l1 = .true.
    a1 = 'zz'
    read(recs(1:n), *, iostat=ios) i1, r1, l1, a1
    write(*,'(a,i0)') '@stat ', ios
    write(*,'(a,i0)') '@v ', i1
    write(*,'(a,z16.16)') '@v ', transfer(r1, 1_8)
    write(*,'(a,l1)') '@v ', l1
    write(*,'(a)') '@v '//trim(a1)
    call fin()
  end subroutine

end program make_listdirected_table
